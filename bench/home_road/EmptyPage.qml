import QtQuick

// The page the route-change anchor shows in place of the home screen: nothing to draw, so the
// figure is the route stack's own work up to the frame.
Item {
}
