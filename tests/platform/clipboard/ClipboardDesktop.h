#pragma once

#include "support/DesktopProgram.h"
#include "support/DesktopSession.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace ovrin::test {

// One desktop for the test program, started by the first test that needs it, with the program's
// QGuiApplication on it: Qt's clipboard is the X server's only on the xcb platform (the tests are
// run with the offscreen one). The application goes before the X server it is connected to.
class ClipboardDesktop : public ::testing::Environment {
public:
    static DesktopSession& session() {
        if (!session_) {
            session_ = new DesktopSession();
            application_ = makeGuiApplication().release();
        }
        return *session_;
    }

    void TearDown() override {
        delete application_;
        delete session_;
    }

private:
    static inline DesktopSession* session_ = nullptr;
    static inline QGuiApplication* application_ = nullptr;
};

inline const auto* const clipboardDesktop = ::testing::AddGlobalTestEnvironment(new ClipboardDesktop);

}  // namespace ovrin::test
