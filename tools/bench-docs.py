#!/usr/bin/env python3
# Rewrites the measured tables of a document from Google Benchmark's JSON
# output (--benchmark_out=FILE --benchmark_out_format=json), between its
# markers "<!-- bench:NAME begin -->" and "<!-- bench:NAME end -->", each
# section opening with the line of when and where it was measured. A section
# whose benchmarks are not all in the files given (a filtered run) is left as
# it was. The document is written whole or not at all.
#
# Usage: bench-docs.py [--pinned CPU] DOC JSON...
# `make bench` runs it on docs/benchmarks.md after the benchmarks.
import datetime
import json
import os
import re
import subprocess
import sys

MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
          'October', 'November', 'December']


def fail(message):
    sys.exit('bench-docs: ' + message)


def load(paths):
    """The fastest time of each benchmark (its "min" aggregate) in ns, and the
    context of the first file."""
    times, context = {}, None
    scale = {'ns': 1.0, 'us': 1e3, 'ms': 1e6, 's': 1e9}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as error:
            fail(f'{path}: {error}')
        context = context or data.get('context', {})
        for run in data.get('benchmarks', []):
            if run.get('run_type') == 'aggregate' and run.get('aggregate_name') == 'min' \
                    and not run.get('error_occurred'):
                name = re.sub(r'/repeats:\d+$', '', run['run_name'])
                times[name] = run['real_time'] * scale[run.get('time_unit', 'ns')]
    return times, context or {}


def machine(context, pinned):
    """The line of when and where: the run's date, the commit, the processor."""
    stamp = context.get('date', '')
    try:
        day = datetime.datetime.fromisoformat(stamp[:19])
    except ValueError:
        day = datetime.datetime.now()
    date = f'{day.day} {MONTHS[day.month - 1]} {day.year}'
    model = 'unknown processor'
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    model = ' '.join(line.split(':', 1)[1].split())
                    break
    except OSError:
        pass
    cores = context.get('num_cpus')
    mhz = context.get('mhz_per_cpu')
    try:
        commit = subprocess.run(['git', 'rev-parse', '--short', 'HEAD'], capture_output=True,
                                text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        commit = 'an unknown commit'
    average = context.get('load_avg') or []
    where = model + (f', {cores} cores' if cores else '') + (f' at {mhz} MHz' if mhz else '') \
        + (f', load average {average[0]:.1f} at the start' if average else '')
    pin = f'one core pinned (`taskset -c {pinned}`)' if pinned else 'not pinned'
    return f'_Measured by `make bench` on {date} at {commit}: {where}, {pin}._'


def ns(value):
    return '-' if value is None else f'{value:.0f}'


def ratio(a, b, sign='x'):
    if a is None or b is None or b <= 0:
        return '-'
    return f'{a / b:.2f}{sign}'


SCENES = [f'{solid}/{distance}' for solid in ('cube', 'octahedron', 'bipyramid', 'prism')
          for distance in ('default', 'near')]
ROWS = [('frame filled', 'frame', '/filled'), ('frame net', 'frame', '/net'),
        ('frame outlines', 'frame', '/outlines'), ('command', 'command', ''),
        ('projection', 'projection', ''), ('erase', 'erase', ''),
        ('faces filled', 'faces filled', ''), ('faces net', 'faces net', ''),
        ('faces outlines', 'faces outlines', ''), ('erase+filled', 'erase+filled', ''),
        ('hidden dashed', 'hidden dashed', ''), ('hidden solid', 'hidden solid', '')]


def stages(t):
    """The whole table of bench/solids_bench: every stage of every scene."""
    need = ['frame/cube/default/filled/ours', 'convert page/-/ours', 'convert page/-/table loop']
    if any(n not in t for n in need):
        return None
    lines = ['| stage | scene | ours | floor | ours/floor | peer | peer/floor |',
             '|---|---|--:|--:|--:|--:|--:|']
    for where in SCENES:
        for label, stage, look in ROWS:
            base = f'{stage}/{where}{look}/'
            o, f, p = t.get(base + 'ours'), t.get(base + 'floor'), t.get(base + 'peer')
            lines.append(f'| {label} | {where} | {ns(o)} | {ns(f)} | {ratio(o, f)} | {ns(p)} | '
                         f'{ratio(p, f)} |')
    for stage in ('banner copy', 'convert page'):
        base = f'{stage}/-/'
        o, f, p = t.get(base + 'ours'), t.get(base + 'floor'), t.get(base + 'peer')
        lines.append(f'| {stage} | - | {ns(o)} | {ns(f)} | {ratio(o, f)} | {ns(p)} | '
                     f'{ratio(p, f)} |')
    loop, floor = t['convert page/-/table loop'], t.get('convert page/-/floor')
    lines += ['', f'The plain 16-entry table loop for the page conversion: {ns(loop)} ns, '
              f'{ratio(loop, floor)} the floor.']
    return lines


def short(t):
    """The main stages of the cube, at the default distance and near."""
    if any(f'erase+filled/{w}/ours' not in t for w in ('cube/default', 'cube/near')) \
            or 'convert page/-/ours' not in t:
        return None
    lines = ['| stage | cube, default distance | floor | ours / floor | SDL2_gfx / floor | '
             'cube, near | floor | ours / floor | SDL2_gfx / floor |',
             '|---|--:|--:|--:|--:|--:|--:|--:|--:|']
    for label, base in (('projection', 'projection/{}/'), ('erase + filled faces',
                                                           'erase+filled/{}/'),
                        ('outlines', 'faces outlines/{}/')):
        cells = []
        for where in ('cube/default', 'cube/near'):
            b = base.format(where)
            o, f, p = t.get(b + 'ours'), t.get(b + 'floor'), t.get(b + 'peer')
            cells += [ns(o), '' if f is None else ns(f), '' if f is None else ratio(o, f, '×'),
                      '' if f is None else ratio(p, f, '×')]
        lines.append(f'| {label} | ' + ' | '.join(cells) + ' |')
    o, f, p = (t.get('convert page/-/' + w) for w in ('ours', 'floor', 'peer'))
    lines.append(f'| page to window pixels (640×350) | {ns(o)} | {ns(f)} | {ratio(o, f, "×")} | '
                 f'{ratio(p, f, "×")} | | | | |')
    return lines


def goals(t):
    """The goals bench/solids_bench prints, as ratios within the one run."""
    if any(f'hidden solid/{w}/ours' not in t for w in ('cube/default', 'cube/near')) \
            or 'convert page/-/floor' not in t:
        return None
    lines = ['```', 'Goals:']

    def goal(what, a, b, limit):
        value = t[a] / t[b]
        lines.append(f'  {what:<58} {value:6.2f}x (goal <= {limit:.1f}x) '
                     + ('met' if value <= limit else 'MISSED'))

    for w in ('cube/default', 'cube/near'):
        goal(f'erase + filled faces, {w}, to its floor', f'erase+filled/{w}/ours',
             f'erase+filled/{w}/floor', 2.0)
        goal(f'outlines, {w}, to their floor', f'faces outlines/{w}/ours',
             f'faces outlines/{w}/floor', 2.0)
        goal(f'dashed hidden outlines to the same drawn solid, {w}', f'hidden dashed/{w}/ours',
             f'hidden solid/{w}/ours', 1.3)
    goal('page to window pixels, to writing the ARGB page', 'convert page/-/ours',
         'convert page/-/floor', 1.5)
    return lines + ['```']


def depth(t):
    """bench/solids_depth_bench's tori: the frame, the face drawing, its
    polygons through ours and through SDL2_gfx."""
    sizes = (1000, 10000, 100000)
    names = [f'{stage}/torus {n}/filled/{who}' for n in sizes
             for stage, who in (('frame', 'ours'), ('faces', 'ours'), ('polygons', 'ours'),
                                ('faces', 'peer'))]
    if any(n not in t for n in names):
        return None
    lines = ['| faces | frame, filled | `draw_faces` | its polygons through `fillpoly` | '
             'the same through SDL2_gfx | SDL2_gfx / ours |', '|--:|--:|--:|--:|--:|--:|']
    for n in sizes:
        f, d, o, p = (t[f'{stage}/torus {n}/filled/{who}'] / 1e6
                      for stage, who in (('frame', 'ours'), ('faces', 'ours'),
                                         ('polygons', 'ours'), ('faces', 'peer')))
        lines.append(f'| {n:,} | {f:.3f} ms | {d:.3f} ms | {o:.3f} ms | {p:.3f} ms | '
                     f'{p / o:.1f}× |')
    return lines


SECTIONS = {'short': short, 'stages': stages, 'goals': goals, 'depth': depth}
MARKER = re.compile(r'^<!-- bench:([a-z-]+) (begin|end) -->$')


def rewrite(text, times, stamp):
    out, name, filled, seen = [], None, [], set()
    for number, line in enumerate(text.split('\n'), 1):
        match = MARKER.match(line)
        if match and match[2] == 'begin':
            if name is not None or match[1] not in SECTIONS or match[1] in seen:
                fail(f'line {number}: unexpected {line}')
            name = match[1]
            seen.add(name)
            body = SECTIONS[name](times)
            out.append(line)
            if body is None:
                filled.append(f'{name} (left: its benchmarks were not run)')
                name = 'keep:' + name
            else:
                out += [stamp, ''] + body
                filled.append(name)
        elif match:
            if name is None or name.removeprefix('keep:') != match[1]:
                fail(f'line {number}: unexpected {line}')
            name = None
            out.append(line)
        elif name is None or name.startswith('keep:'):
            out.append(line)
    if name is not None:
        fail(f'the section {name.removeprefix("keep:")} has no end marker')
    return '\n'.join(out), filled


def main(argv):
    pinned = None
    if len(argv) > 1 and argv[0] == '--pinned':
        pinned, argv = argv[1], argv[2:]
    if len(argv) < 2:
        sys.exit('usage: bench-docs.py [--pinned CPU] DOC JSON...')
    doc, paths = argv[0], argv[1:]
    times, context = load(paths)
    with open(doc) as f:
        text, filled = rewrite(f.read(), times, machine(context, pinned))
    temporary = doc + '.new'
    with open(temporary, 'w') as f:
        f.write(text)
    os.replace(temporary, doc)
    print(f'bench-docs: {doc}: ' + ', '.join(filled))


if __name__ == '__main__':
    main(sys.argv[1:])
