/*
 * Checks which names one data file may use to point at another. For every name in a table,
 * data_name_refusal gives a reason string or null, and data_name_confined must agree with it.
 * data_name_allowed must log each refusal together with the name of the file that held it. Every
 * accepted name starts with '@' and is taken relative to the data.
 */
#include "data/data_name.h"

#include "base/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names a data file may give for another file, and those it may not.
TEST(DataNames, OnlyNamesInsideTheDataAreOpened) {
    // One table row: the name to test and the exact refusal text expected for it.
    struct Case {
        std::string name;
        const char* refusal; // null: confined
    } cases[] = {
        {"@tracks/tarnwick/grass.png", nullptr},
        {"@a", nullptr},
        {"@..name/x..y/z..", nullptr}, // dots inside a component are names like any other
        {"@.hidden", nullptr},
        {"", "empty name"},
        {"@", "empty name"},
        {"/etc/passwd", "not a data-relative name"},
        {"tracks/x/grass.png", "not a data-relative name"},
        {"../x", "not a data-relative name"},
        {"@/etc/passwd", "absolute path"},
        {"@\\server\\share", "absolute path"},
        {"@c:/windows", "drive letter"},
        {"@..", "\"..\" in the path"},
        {"@../outside.png", "\"..\" in the path"},
        {"@tracks/../../x", "\"..\" in the path"},
        {"@tracks/x/..", "\"..\" in the path"},
        {"@tracks\\..\\x", "\"..\" in the path"},
        {"@dir/./file", "\".\" in the path"},
        {"@tracks//x", "empty path component"},
        {"@tracks/x/", "empty path component"},
        {"@tracks/x\n.png", "control character"},
        {"@tracks/x\r", "control character"},
        {std::string("@x\x7f"), "control character"},
        {"@" + std::string(1001, 'n'), "name too long"},
    };
    for (const Case& c : cases) {
        // The reason is compared as text, so each row fixes the exact message as well as the
        // verdict.
        const char* why = data_name_refusal(c.name.c_str());
        if (c.refusal)
            EXPECT_STREQ(why, c.refusal) << c.name;
        else
            EXPECT_EQ(why, nullptr) << c.name << ": " << why;
        // The boolean form must refuse exactly the names that get a reason, so the two entry
        // points cannot disagree.
        EXPECT_EQ(data_name_confined(c.name.c_str()), c.refusal == nullptr) << c.name;
    }
    // A null pointer counts as an empty name.
    EXPECT_STREQ(data_name_refusal(nullptr), "empty name");
}

TEST(DataNames, ARefusalIsShownWithTheFileThatGaveTheName) {
    messages_clear();
    // An allowed name logs nothing, so the first message line stays empty after messages_clear.
    EXPECT_TRUE(data_name_allowed("@ok.png", "@tracks/x/tileinfo"));
    EXPECT_STREQ(message_line(0), "");
    // The log line quotes the refused name, the file that named it, and the reason from
    // data_name_refusal.
    EXPECT_FALSE(data_name_allowed("@../../home/user/.ssh/id", "@tracks/x/tileinfo"));
    EXPECT_STREQ(message_line(0),
                 "Refused file name '@../../home/user/.ssh/id' in '@tracks/x/tileinfo': \"..\" in the path");
    // Cleared again so this refusal does not show up in later message checks.
    messages_clear();
}

} // namespace
