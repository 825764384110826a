#include "expansion/RenderedNotes.h"

#include <gtest/gtest.h>

#include <string>

namespace pv {
namespace {

NoteV3 note(const std::string& id, const std::string& content = "{}") {
  NoteV3 n;
  n.id = id;
  n.contentJSONString = content;
  return n;
}

TEST(RenderedNotesTest, KeepsTheNotesUsedLastWithinItsCapacity) {
  RenderedNotes rendered;
  for (size_t i = 0; i < RenderedNotes::kCapacity; ++i)
    rendered.store(note(std::to_string(i)), {"<p>" + std::to_string(i) + "</p>", "x"});
  // Used just now, so the next one pushes out the one after it.
  ASSERT_TRUE(rendered.find(note("0")));
  rendered.store(note("new"), {"<p>new</p>", "new"});
  EXPECT_EQ(rendered.size(), RenderedNotes::kCapacity);
  EXPECT_TRUE(rendered.find(note("0")));
  EXPECT_FALSE(rendered.find(note("1")));
  EXPECT_EQ(rendered.find(note("new"))->html, "<p>new</p>");

  // A note stored again replaces its texts; one found with other content
  // is gone.
  rendered.store(note("0", "{\"v\":2}"), {"<p>v2</p>", "v2"});
  EXPECT_FALSE(rendered.find(note("0")));
  EXPECT_FALSE(rendered.find(note("0", "{\"v\":2}"))) << "a stale lookup keeps nothing";
  EXPECT_EQ(rendered.size(), RenderedNotes::kCapacity - 1);
}

}  // namespace
}  // namespace pv
