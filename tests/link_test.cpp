// Addresses that replay a run: the address made for a site, the key script
// read back from one, the length of a long run's address, and the two
// commands end to end on a saved session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/link.h"
#include "tests/support.h"

namespace {

// Checks the way from key events to a web address that replays them and back again. The LinkTest
// cases call link_address and link_key_script directly, with these three keys as the shared
// sample, and compare addresses, events and error texts. The LinkCommandsTest cases run the
// program itself, saving a session, turning the file into an address and turning that back into a
// file. The keys travel in the compact form, though the reader also takes a percent-encoded script
// of words.
const std::vector<KeyEvent> some_keys = {{5, 'o', 0x18}, {40, 0, 72}, {41, ';', 0x27}};

TEST(LinkTest, TheAddressIsTheSiteWithTheKeysAsItsLastParameter) {
  struct Case {
    const char* base;
    // The joint depends on the base: '?' when it has no query, '&' when it has one, and nothing
    // more when it already ends in either. In the keys, A is no stop and Fo is o at frame 5; jB is
    // the gap of 35 to frame 40 (3 + 1 * 32), where -m is UP, and B-Q is ';' one frame later.
    const char* address;
  } cases[] = {
      {"https://example.org/solids/", "https://example.org/solids/?keys=.AFojB-mB-Q"},
      {"http://127.0.0.1:8000/index.html?fps=35",
       "http://127.0.0.1:8000/index.html?fps=35&keys=.AFojB-mB-Q"},
      {"https://example.org/?", "https://example.org/?keys=.AFojB-mB-Q"},
      {"https://example.org/?aspect=square&",
       "https://example.org/?aspect=square&keys=.AFojB-mB-Q"},
  };
  for (const Case& c : cases) {
    std::string address, error;
    ASSERT_TRUE(link_address(some_keys, 0, c.base, address, error)) << c.base << ": " << error;
    EXPECT_EQ(address, c.address);
  }
}

// The keys go at the end of the base, so a '#' there would make them part of the fragment, and a
// second keys parameter would leave it open which one counts.
TEST(LinkTest, RefusesASiteAddressTheKeysCannotBePutOn) {
  struct Case {
    const char* base;
    const char* error;
  } cases[] = {
      {"", "the site's address is empty (give the page's, as https://HOST/PATH/)"},
      {"https://example.org/#top",
       "the site's address 'https://example.org/#top' holds a '#', after which nothing reaches "
       "the page"},
      {"https://example.org/my page",
       "the site's address 'https://example.org/my page' holds a space or control character"},
      {"https://example.org/?keys=1:a",
       "the site's address 'https://example.org/?keys=1:a' has "
       "keys already"},
  };
  for (const Case& c : cases) {
    std::string address, error;
    EXPECT_FALSE(link_address(some_keys, 0, c.base, address, error)) << c.base;
    EXPECT_EQ(error, c.error);
  }
}

TEST(LinkTest, TheKeysOfAnAddressAreReadAsThePageReadsThem) {
  struct Case {
    // Decoding comes before parsing: 5%3Ao+40:UP%0A41%3a%3B becomes 5:o 40:UP, a newline and 41:;,
    // with the hex digits in either case. The value ends at the next '&' or at '#'.
    const char* address;
    int64_t stop;
  } cases[] = {
      {"https://example.org/?keys=.AFojB-mB-Q", 0},
      {"https://example.org/?fps=1&keys=.sBFojB-mB-Q#somewhere", 44},
      // A script of today's form, percent-encoded, '+' a space.
      {"https://example.org/?keys=5%3Ao+40:UP%0A41%3a%3B&frames=9", 0},
      {"https://example.org/?keys=5:o%2040:up%2041:;%2044:STOP", 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::vector<KeyEvent> events;
    // Not 0, so the cases without a stop prove that the reader sets it.
    int64_t stop = -1;
    std::string error;
    ASSERT_TRUE(link_key_script(c.address, events, stop, error)) << error;
    // Fatal, because the loop indexes some_keys by the number of events read.
    ASSERT_EQ(events.size(), some_keys.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].frame, some_keys[i].frame);
      EXPECT_EQ(events[i].code, some_keys[i].code);
      EXPECT_EQ(events[i].scan, some_keys[i].scan);
    }
    EXPECT_EQ(stop, c.stop);
  }
  // A ?keys= behind a '#' belongs to the fragment and counts as no keys. Errors from the parser
  // are passed on behind the address they came from.
  struct Refused {
    const char* address;
    const char* error;
  } refused[] = {
      {"https://example.org/",
       "'https://example.org/' has no keys (an address that replays a "
       "run has ?keys=)"},
      {"https://example.org/#?keys=.A", "'https://example.org/#?keys=.A' has no keys"},
      {"https://example.org/?keys=.AB",
       "the keys of 'https://example.org/?keys=.AB': the "
       "compact script ends early: a key is missing"},
      {"https://example.org/?keys=5:esx",
       "the keys of 'https://example.org/?keys=5:esx': word "
       "1 of line 1, '5:esx': the key 'esx'"},
  };
  for (const Refused& r : refused) {
    std::vector<KeyEvent> events;
    int64_t stop = 0;
    std::string error;
    EXPECT_FALSE(link_key_script(r.address, events, stop, error)) << r.address;
    EXPECT_EQ(error.substr(0, std::string_view(r.error).size()), r.error);
  }
}

// 10,000 frames with a key every 20 frames: the program's keys in either
// case, or keys that take a name each.
TEST(LinkTest, ALongRunGivesAnAddressUnder2000Characters) {
  struct Case {
    const char* name;
    // The frames here are placeholders; the loop below sets the real ones.
    std::vector<KeyEvent> cycle;
  } cases[] = {
      {"the program's keys",
       {{0, 'o', 0x18},
        {0, 'X', 0x2D},
        {0, 'k', 0x25},
        {0, 'M', 0x32},
        {0, 'v', 0x2F},
        {0, 'q', 0x10},
        {0, 'H', 0x23},
        {0, 'a', 0x1E}}},
      {"named keys", {{0, 0, 72}, {0, 0, 80}, {0, ';', 0x27}, {0, 13, 0x1C}, {0, 0, 134}}},
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> events;
    for (int64_t frame = 20; frame <= 10000; frame += 20) {
      // The number of events so far is the index of the next, so the keys repeat in turn over all
      // 500 events.
      KeyEvent key = c.cycle[events.size() % c.cycle.size()];
      key.frame = frame;
      events.push_back(key);
    }
    std::string address, error;
    ASSERT_TRUE(link_address(events, 10000, "https://example.org/solids/", address, error));
    // A gap of 20 fits one digit, so a letter costs 2 characters and a named key 3. The worst case
    // is 33 for the site and ?keys=, 1 for the '.', 3 for the stop 10000 and 500 * 3 for the keys:
    // 1537.
    EXPECT_LT(address.size(), 2000u) << c.name;
    std::vector<KeyEvent> back;
    int64_t stop = 0;
    ASSERT_TRUE(link_key_script(address, back, stop, error)) << error;
    EXPECT_EQ(back.size(), events.size()) << c.name;
    EXPECT_EQ(stop, 10000);
  }
}

// A session saved with --save-keys, to an address and back: the same file.
TEST(LinkCommandsTest, ASavedSessionGoesToAnAddressAndBackUnchanged) {
  const std::string dir = temp_dir();
  const std::string saved = dir + "/saved", back = dir + "/back";
  // The keys cover each way of writing one: letters in both cases, two keys on one frame, named
  // keys, and a code that has no name.
  RunResult run =
      run_solids({"--headless", "--keys", "3:o 10:x 10:X 20:UP 25:#0/141 30:F12 31:# 40:;",
                  "--save-keys", saved});
  ASSERT_EQ(run.status, 0) << run.err;
  RunResult link = run_solids({"--link-keys", saved, "https://example.org/solids/"});
  ASSERT_EQ(link.status, 0) << link.err;
  ASSERT_EQ(link.out.substr(0, 33), "https://example.org/solids/?keys=");
  // Has to hold before the next command, which cuts off the last character: without a newline
  // there, the cut would take part of the last key.
  ASSERT_EQ(link.out.back(), '\n');
  RunResult from = run_solids({"--keys-from-link", link.out.substr(0, link.out.size() - 1), back});
  ASSERT_EQ(from.status, 0) << from.err;
  // Compares the whole files, so the header and line layout must match as well as the keys.
  EXPECT_EQ(read_file(back), read_file(saved));
  // Written to standard output with '-'.
  RunResult out = run_solids({"--keys-from-link", link.out.substr(0, link.out.size() - 1), "-"});
  EXPECT_EQ(out.out, read_file(saved));
}

TEST(LinkCommandsTest, EachErrorIsOneLineAndWritesNothing) {
  const std::string dir = temp_dir();
  struct Case {
    std::vector<std::string> args;
    // In these cases 2 stands for arguments or input that cannot be used, and 1 for a result that
    // cannot be written.
    int status;
    // Left empty where the wording is not checked, as for the missing output argument.
    std::string error;
  } cases[] = {
      {{"--link-keys", dir + "/none", "https://x/"},
       2,
       "solids: --link-keys: cannot read " + dir + "/none: No such file or directory\n"},
      {{"--keys-from-link", "https://x/?frames=3", dir + "/out"},
       2,
       "solids: --keys-from-link: 'https://x/?frames=3' has no keys (an address that replays a "
       "run has ?keys=)\n"},
      {{"--keys-from-link", "https://x/?keys=.AB*", dir + "/out"},
       2,
       "solids: --keys-from-link: the keys of 'https://x/?keys=.AB*': character 4 of the compact "
       "script, '*': not a key (a letter or digit, - and a named key, or _ and a code and scan "
       "code)\n"},
      {{"--keys-from-link", "https://x/?keys=.A", dir + "/no/such/folder"},
       1,
       "solids: --keys-from-link: cannot write " + dir +
           "/no/such/folder: No such file or "
           "directory\n"},
      {{"--link-keys", "f", "https://x/", "--headless"},
       2,
       "solids: --link-keys converts and exits: it takes no other option (--headless)\n"},
      {{"--keys-from-link", "https://x/?keys=.A"}, 2, ""},
  };
  for (const Case& c : cases) {
    RunResult r = run_solids(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    if (!c.error.empty()) {
      EXPECT_EQ(r.err, c.error);
    }
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Two of the cases name this file as their output, and both fail on the address, so nothing may
  // have been written to it.
  EXPECT_EQ(read_file(dir + "/out"), "");
}

}  // namespace
