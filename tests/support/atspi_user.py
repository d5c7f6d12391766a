#!/usr/bin/python3
"""What a screen reader user does with one application over AT-SPI, one request per run.

    atspi_user.py APP find NAME [ROLE]    exit 0 when an object named NAME is on screen
    atspi_user.py APP press NAME [ROLE]   does the first action (a button's press) of that object
    atspi_user.py APP focus NAME [ROLE]   gives that object the keyboard focus
    atspi_user.py APP names               prints every object on screen as ROLE: NAME [STATES] (ACTIONS)
    atspi_user.py APP text                prints the whole text of the focused object on screen, as a JSON string

APP is the application's name on the accessibility bus, NAME an object's accessible name, exactly,
and ROLE its role as AT-SPI names it ("push button", "text"). Only objects on screen count: a page
the window does not show is not there for the user either. A fresh run reads the tree afresh, so
nothing is ever read from a cache that an application's change has not reached yet.

Exit status: 0 done, 1 no such object on screen (or its action failed), 2 no such application.
"""
import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# get_action_name is the only name this version of the bindings has for an action's name.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def application(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None and child.get_name() == name:
            return child
    return None


def on_screen(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SHOWING)


# In reading order, depth first; what is hidden hides its contents. An object that goes away
# while it is read (a page being replaced) has no contents.
def showing(accessible):
    try:
        count = accessible.get_child_count()
    except GLib.GError:
        return
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
            shown = child is not None and on_screen(child)
        except GLib.GError:
            continue
        if shown:
            yield child
            yield from showing(child)


def actions(accessible):
    if "Action" not in accessible.get_interfaces():
        return []
    return [Atspi.Action.get_action_name(accessible, index) for index in range(Atspi.Action.get_n_actions(accessible))]


# The states and actions that say what an object offers, as " [checked, focused] (Toggle)".
def describe(accessible):
    states = accessible.get_state_set()
    shown = [label for state, label in ((Atspi.StateType.CHECKED, "checked"), (Atspi.StateType.FOCUSED, "focused"))
             if states.contains(state)]
    if not states.contains(Atspi.StateType.ENABLED):
        shown.append("off")
    offered = actions(accessible)
    return (f" [{', '.join(shown)}]" if shown else "") + (f" ({', '.join(offered)})" if offered else "")


def find(root, name, role):
    for accessible in showing(root):
        if accessible.get_name() == name and (role is None or accessible.get_role_name() == role):
            return accessible
    return None


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    app = application(argv[1])
    if app is None:
        print(f"no application named {argv[1]!r} on the accessibility bus", file=sys.stderr)
        return 2
    request = argv[2]
    if request == "names":
        for accessible in showing(app):
            print(f"{accessible.get_role_name()}: {accessible.get_name()}{describe(accessible)}")
        return 0
    if request == "text":
        for accessible in showing(app):
            if accessible.get_state_set().contains(Atspi.StateType.FOCUSED) and "Text" in accessible.get_interfaces():
                print(json.dumps(Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))))
                return 0
        return 1
    name = argv[3]
    role = argv[4] if len(argv) > 4 else None
    target = find(app, name, role)
    if target is None:
        return 1
    if request == "find":
        return 0
    if request == "press":
        return 0 if actions(target) and Atspi.Action.do_action(target, 0) else 1
    if request == "focus":
        return 0 if "Component" in target.get_interfaces() and Atspi.Component.grab_focus(target) else 1
    print(f"unknown request {request!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
