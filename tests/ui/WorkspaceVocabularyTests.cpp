// The vocabulary page inside the workspace window: loaded for the account the controller serves
// when it is selected, and made afresh when that account changes.
#include "UiApplication.h"

#include "app/pages/VocabularyPage.h"
#include "app/window/MainWindow.h"
#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrin::testing {
namespace {

using namespace ovrin::app;

// Answers every load with one term and remembers who asked.
class ListingTransport final : public HttpTransport {
public:
    // Records the method, URL and Authorization header (or an empty string when it is absent) so
    // the test can check which account asked. Every call gets the same 200 JSON reply.
    async::Task<HttpResponse> send(HttpRequest request) override {
        requests.push_back(request.method + " " + request.url + " " +
                           headerValue(request.headers, "Authorization").value_or(""));
        HttpResponse response;
        response.status = 200;
        response.headers = {{"Content-Type", "application/json"}};
        response.body = R"({"terms": ["Ovrin"], "revision": 1})";
        co_return response;
    }
    std::vector<std::string> requests;
};

class WorkspaceVocabulary : public ControllerTest {
protected:
    QApplication& application = test::uiApplication();  // before any widget
    std::shared_ptr<ListingTransport> transport = std::make_shared<ListingTransport>();
};

TEST_F(WorkspaceVocabulary, LoadsWhenSelectedAndStartsAfreshForAnotherAccount) {
    // The last argument routes vocabulary loads through the fixture's executor and this transport,
    // so each load shows up in requests.
    MainWindow window(model, {}, {}, {}, WorkspaceVocabularyAccess{&executor, transport});
    window.show();
    // Draining the executor runs anything the window started. With the dictation page showing,
    // nothing should have reached the transport yet.
    executor.runUntilIdle();
    EXPECT_TRUE(transport->requests.empty()) << "nothing is loaded while another page shows";

    window.showPage(WorkspacePage::vocabulary);
    executor.runUntilIdle();
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0], "GET http://127.0.0.1:8787/v1/vocabulary Bearer secret-token");
    ASSERT_NE(window.vocabularyPage(), nullptr);
    EXPECT_EQ(window.vocabularyPage()->model().terms(), std::vector<std::string>{"Ovrin"});

    // Kept only to compare addresses. It is never dereferenced after the token changes.
    const auto* before = window.vocabularyPage();
    model->setToken("another-token");
    // The token change replaces the page at once, before the executor runs. The new page's list is
    // therefore empty here, and its load waits for runUntilIdle.
    EXPECT_NE(window.vocabularyPage(), before);
    EXPECT_TRUE(window.vocabularyPage()->model().terms().empty()) << "the last account's list stays behind";
    executor.runUntilIdle();
    // The second load carries the new token, so the fresh page asked on behalf of the new account.
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(transport->requests[1], "GET http://127.0.0.1:8787/v1/vocabulary Bearer another-token");
}

}  // namespace
}  // namespace ovrin::testing
