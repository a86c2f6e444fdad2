# bash completion for solids: its options, and the values of those that take
# one. Installed where bash-completion loads it on first use of the command.

_solids() {
  local cur prev words cword
  # Colons stay inside a word: 4:3, and --shot's F:FILE.png.
  _init_completion -n : || return

  # The file after --keys-from-link's URL.
  if ((cword > 1)) && [[ ${words[cword - 2]} == --keys-from-link ]]; then
    _filedir
    return
  fi

  case $prev in
    --aspect)
      COMPREPLY=($(compgen -W '4:3 square' -- "$cur"))
      __ltrim_colon_completions "$cur"
      return
      ;;
    --terminal-graphics)
      COMPREPLY=($(compgen -W 'auto kitty sixel blocks' -- "$cur"))
      return
      ;;
    --scale)
      COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16' -- "$cur"))
      return
      ;;
    --upscale)
      COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 raw' -- "$cur"))
      return
      ;;
    --capture-format)
      COMPREPLY=($(compgen -W 'gif png' -- "$cur"))
      return
      ;;
    --fps)
      COMPREPLY=($(compgen -W '70 60 50 0' -- "$cur"))
      return
      ;;
    --frames)
      return
      ;;
    --screenshot)
      _filedir png
      return
      ;;
    --record)
      _filedir '@(gif|png|apng)'
      return
      ;;
    --shot)
      # F:FILE.png: the frame is typed; the file after the colon completes.
      if [[ $cur == *:* ]]; then
        local whole=$cur frame=${cur%%:*}
        cur=${cur#*:}
        _filedir png
        COMPREPLY=("${COMPREPLY[@]/#/$frame:}")
        __ltrim_colon_completions "$whole"
      fi
      return
      ;;
    --keys)
      # A script is typed; @FILE reads one from a file.
      if [[ $cur == @* ]]; then
        cur=${cur#@}
        _filedir
        COMPREPLY=("${COMPREPLY[@]/#/@}")
      fi
      return
      ;;
    --trace | --save-keys | --link-keys)
      _filedir
      return
      ;;
    --solid)
      _filedir '@(obj|off|stl|ply|gltf|glb|OBJ|OFF|STL|PLY|GLTF|GLB)'
      return
      ;;
    --up)
      COMPREPLY=($(compgen -W 'x y z' -- "$cur"))
      return
      ;;
    --object)
      COMPREPLY=($(compgen -W '1 2 3 4 5 cube octahedron bipyramid prism' -- "$cur"))
      return
      ;;
    --capture-dir)
      _filedir -d
      COMPREPLY+=($(compgen -W 'xdg-pictures' -- "$cur"))
      return
      ;;
    --solid-fit)
      COMPREPLY=($(compgen -W 'box none' -- "$cur"))
      return
      ;;
    --hidden)
      COMPREPLY=($(compgen -W 'auto back-face depth' -- "$cur"))
      return
      ;;
    --print-solid)
      COMPREPLY=($(compgen -W 'cube octahedron bipyramid prism' -- "$cur"))
      return
      ;;
    --keys-from-link)
      # An address is typed.
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--window --terminal --headless --terminal-graphics --aspect
      --scale --upscale --fps --hidden --frames --keys --solid --solid-fit --up --object --save-keys
      --trace --shot --screenshot --record --capture-format --capture-dir --print-solid
      --link-keys --keys-from-link -h --help --version' -- "$cur"))
  else
    # Files as arguments load as --solid's do.
    _filedir '@(obj|off|stl|ply|gltf|glb|OBJ|OFF|STL|PLY|GLTF|GLB)'
  fi
} &&
  complete -F _solids solids
