// The frame's answers for each route of the table: rail shown, dimmed, marked entry.
#include <gtest/gtest.h>

#include "router/app_frame.h"
#include "router/app_pages.h"

using namespace app;

TEST(AppFrame, EveryRouteOfTheTableHasItsFrame) {
    struct Case {
        const char* route;
        bool signIn;
        bool locked;
        RailEntry selected;
    };
    // One row per route, giving the expected sign-in flag, locked flag and marked rail entry.
    const Case cases[] = {
        {"/auth", true, false, RailEntry::None},
        {"/register", true, false, RailEntry::None},
        {"/home", false, false, RailEntry::Record},
        {"/file", false, false, RailEntry::Files},
        {"/settings", false, false, RailEntry::Settings},
        {"/development", false, false, RailEntry::None},
        {"/detailTranscribe", false, true, RailEntry::Files},
        {"/detailTranslation", false, true, RailEntry::Files},
        {"/recordTranscribe", false, true, RailEntry::Record},
        {"/recordTranslation", false, true, RailEntry::Record},
    };
    // The case count must equal the route table's size, so a route added to the table without a
    // row here fails this test.
    ASSERT_EQ(std::size(cases), AppPages::routes().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        ASSERT_NE(AppPages::find(AppPages::routes(), c.route), nullptr);
        // Only /auth and /register count as sign-in routes.
        EXPECT_EQ(AppFrame::isSignInRoute(c.route), c.signIn);
        // Only the detail and record pages are locked. Detail pages mark Files and record pages
        // mark Record.
        EXPECT_EQ(AppFrame::isLockedRoute(c.route), c.locked);
        EXPECT_EQ(AppFrame::selectedEntry(c.route), c.selected);
        // The table's framed flag agrees: only the sign-in routes are shown without the rail.
        EXPECT_EQ(AppPages::find(AppPages::routes(), c.route)->framed, !c.signIn);
    }
}

// Hover inserts "_hover" and selection inserts "_y" before the .svg extension, with hover coming
// first when both apply. With neither, the path comes back unchanged.
TEST(AppFrame, NavIconPicturesFollowSelectionAndHover) {
    const QString icon = "assets/icons/navigation/file.svg";
    EXPECT_EQ(AppFrame::navIconPath(icon, false, false), icon);
    EXPECT_EQ(AppFrame::navIconPath(icon, false, true), "assets/icons/navigation/file_hover.svg");
    EXPECT_EQ(AppFrame::navIconPath(icon, true, false), "assets/icons/navigation/file_y.svg");
    EXPECT_EQ(AppFrame::navIconPath(icon, true, true), "assets/icons/navigation/file_hover_y.svg");
}
