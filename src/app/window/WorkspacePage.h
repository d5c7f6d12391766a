#pragma once

#include <array>
#include <string_view>

namespace ovrin::app {

// The pages of the main window, in the sidebar's order.
enum class WorkspacePage { dictation, vocabulary, settings, account };

inline constexpr std::array<WorkspacePage, 4> allWorkspacePages{WorkspacePage::dictation, WorkspacePage::vocabulary,
                                                                WorkspacePage::settings, WorkspacePage::account};

constexpr std::string_view pageTitle(WorkspacePage page) {
    switch (page) {
    case WorkspacePage::dictation: return "Dictation";
    case WorkspacePage::vocabulary: return "Vocabulary";
    case WorkspacePage::settings: return "Settings";
    case WorkspacePage::account: return "Account";
    }
    return "Dictation";
}

// The symbol of the icon theme beside each page's title in the sidebar.
constexpr std::string_view pageIconName(WorkspacePage page) {
    switch (page) {
    case WorkspacePage::dictation: return "audio-input-microphone-symbolic";
    case WorkspacePage::vocabulary: return "accessories-dictionary-symbolic";
    case WorkspacePage::settings: return "emblem-system-symbolic";
    case WorkspacePage::account: return "avatar-default-symbolic";
    }
    return "";
}

}  // namespace ovrin::app
