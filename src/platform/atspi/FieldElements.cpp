/*
 * Decides whether two insertion targets are the same field, comparing only within the two element
 * kinds this platform makes.
 */
#include "platform/atspi/FieldElements.h"

namespace ovrin::platform {

bool sameFieldElement(const TextInsertionTarget::Element& first, const TextInsertionTarget::Element& second) {
    const auto* firstObject = dynamic_cast<const AccessibleElement*>(&first);
    const auto* secondObject = dynamic_cast<const AccessibleElement*>(&second);
    if (firstObject && secondObject) return firstObject->object() == secondObject->object();
    const auto* firstTerminal = dynamic_cast<const TerminalProcessElement*>(&first);
    const auto* secondTerminal = dynamic_cast<const TerminalProcessElement*>(&second);
    // The terminal lists compare element by element in order, so the same terminals listed in
    // another order do not match; mixed or unknown kinds never match.
    if (firstTerminal && secondTerminal)
        return firstTerminal->pid() == secondTerminal->pid() &&
            firstTerminal->terminals() == secondTerminal->terminals();
    return false;
}

}  // namespace ovrin::platform
