#!/usr/bin/env bash
# Xvfb runs no window manager, so the window-manager atoms JUCE looks up only "if they exist" are
# missing, and a test that shows a window dies with BadAtom. Creating them once on the (non-resetting)
# server fixes that for every later client. Then runs the given command.
set -euo pipefail

atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE
    _NET_WM_PING _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN
    _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE _NET_FRAME_EXTENTS _NET_WORKAREA _NET_WM_ICON
    _NET_WM_NAME _NET_WM_PID _NET_ACTIVE_WINDOW _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_MOVE
    _NET_WM_ACTION_RESIZE _NET_WM_ACTION_CLOSE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_MAXIMIZE_HORZ
    _NET_WM_ACTION_MAXIMIZE_VERT _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO
    _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_WINDOW_TYPE_TOOLTIP _NET_WM_WINDOW_TYPE_POPUP_MENU
    _NET_WM_WINDOW_TYPE_DROPDOWN_MENU _NET_WM_WINDOW_TYPE_UTILITY _MOTIF_WM_HINTS _WIN_HINTS
    KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE XdndAware XdndEnter XdndLeave XdndPosition
    XdndStatus XdndDrop XdndFinished XdndSelection XdndTypeList XdndActionList XdndActionDescription
    XdndActionCopy XdndActionPrivate UTF8_STRING CLIPBOARD TARGETS JUCE_PROPERTY_ATOM
)

# xprop takes one atom name per value (a comma list would become one atom with commas in its name),
# so each atom is interned by a property set of its own.
if [ -n "${DISPLAY:-}" ]; then
    for atom in "${atoms[@]}"; do
        xprop -root -f KORVALO_WM_ATOM 32a -set KORVALO_WM_ATOM "$atom"
    done
fi

exec "$@"
