#include "platform/atspi/AtspiReads.h"

#include "platform/atspi/FieldElements.h"
#include "platform/atspi/FocusSearch.h"
#include "platform/atspi/TerminalEcho.h"
#include "platform/atspi/TextOffsets.h"
#include "platform/desktop/AccessibilityBus.h"
#include "platform/x11/WindowProcess.h"

#include <algorithm>

#include <atspi/atspi-constants.h>

namespace ovrin::platform {

namespace {

using FocusedField = AccessibilityReading::FocusedField;

bool anyReadsPassword(const std::vector<std::string>& terminals) {
    return std::any_of(terminals.begin(), terminals.end(), terminalReadsPassword);
}

// A terminal emulator that does not take part in accessibility still shows its terminals: what
// runs there is the field, and whether it asks for a password is the terminal's mode.
std::optional<FocusedField> terminalField(std::int32_t pid) {
    auto terminals = childTerminals(pid);
    if (terminals.empty()) return std::nullopt;
    FocusedField field;
    field.terminal = true;
    field.secure = anyReadsPassword(terminals);
    field.element = std::make_shared<TerminalProcessElement>(pid, std::move(terminals));
    return field;
}

}  // namespace

AtspiReads::AtspiReads(ReadLimits limits, std::string display) : limits_(limits), display_(std::move(display)) {}

AtspiReads::~AtspiReads() = default;

AtspiBus* AtspiReads::bus() {
    if (bus_ && !bus_->isConnected()) bus_.reset();
    if (!bus_) bus_ = AtspiBus::connect({limits_.callTimeout, limits_.registryTimeout});
    return bus_.get();
}

bool AtspiReads::available() {
    if (!AccessibilityBus(QDBusConnection::sessionBus(), limits_.registryTimeout).isEnabled()) return false;
    try {
        auto* bus = this->bus();
        return bus && bus->applications().has_value();
    } catch (const ApplicationNotResponding&) {
        return false;
    }
}

std::optional<std::int32_t> AtspiReads::frontmostProcess() {
    const auto* x = liveConnection(x_, display_);
    if (!x) return std::nullopt;
    const auto window = activeWindow(x->get(), x->root);
    if (!window) return std::nullopt;
    const auto pid = windowProcess(x->get(), *window);
    if (!pid) return std::nullopt;
    return static_cast<std::int32_t>(*pid);
}

std::optional<FocusedField> AtspiReads::focusedField(std::int32_t pid) {
    try {
        if (auto field = accessibleField(pid)) return field;
    } catch (const ApplicationNotResponding&) {
        // Hung or too busy to say: nothing it shows can be trusted as a destination.
        return std::nullopt;
    }
    return terminalField(pid);
}

bool AtspiReads::exposesTree(std::int32_t pid) {
    auto* bus = this->bus();
    if (!bus) return false;
    const auto applications = bus->applications();
    if (!applications) return false;
    try {
        for (const auto& application : *applications) {
            if (bus->processOf(application.service) != pid) continue;
            const auto windows = bus->children(application);
            if (!windows) continue;
            // A window counts once something inside it answers. Chromium without its
            // accessibility switch shows its window with one child that is not there.
            for (const auto& window : *windows) {
                const auto inside = bus->children(window);
                if (!inside) continue;
                for (const auto& child : *inside)
                    if (bus->role(child)) return true;
            }
        }
    } catch (const ApplicationNotResponding&) {
        // It is there, too busy to answer: what it hides cannot be judged.
        return true;
    }
    return false;
}

std::optional<FocusedField> AtspiReads::accessibleField(std::int32_t pid) {
    auto* bus = this->bus();
    if (!bus) return std::nullopt;
    const auto applications = bus->applications();
    if (!applications) return std::nullopt;
    FocusSearchLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + limits_.searchBudget;
    // A process may have joined the bus more than once (a browser's processes, a plugin host).
    for (const auto& application : *applications) {
        if (bus->processOf(application.service) != pid) continue;
        if (const auto focused = findFocused(*bus, application, limits))
            return describe(*bus, application, *focused, pid);
    }
    return std::nullopt;
}

FocusedField AtspiReads::describe(AtspiBus& bus, const AccessibleRef& application, const AccessibleRef& focused,
                                  std::int32_t pid) {
    FocusedField field;
    field.element = std::make_shared<AccessibleElement>(focused);
    const auto role = bus.role(focused);
    field.terminal = role == ATSPI_ROLE_TERMINAL;
    field.secure = role == ATSPI_ROLE_PASSWORD_TEXT || (field.terminal && anyReadsPassword(childTerminals(pid)));
    if (field.secure) return field;

    field.text = bus.text(focused);
    if (!field.text) return field;
    const auto unit = textOffsetUnitOf(bus.toolkitName(application).value_or(""));
    if (const auto selected = bus.selection(focused)) {
        field.selection = utf16Range(*field.text, selected->first, selected->second, unit);
    } else if (const auto caret = bus.caretOffset(focused)) {
        if (const auto offset = utf16Offset(*field.text, *caret, unit))
            field.selection = TextInsertionTarget::Range{*offset, 0};
    }
    return field;
}

}  // namespace ovrin::platform
