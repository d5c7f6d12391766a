#include "core/service/MultipartForm.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace std::string_literals;

namespace {

TEST(MultipartForm, EncodesFieldsAndFilesBetweenBoundaryLines) {
    MultipartForm form;
    form.addField("model", "whisper-1");
    form.addFile("file", "dictation.wav", "audio/wav", std::string("RIFF\0\r\n", 7));
    const auto encoded = form.encode();

    EXPECT_EQ(encoded.contentType, "multipart/form-data; boundary=ovrin-form-boundary");
    EXPECT_EQ(encoded.body,
              "--ovrin-form-boundary\r\n"
              "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
              "whisper-1\r\n"
              "--ovrin-form-boundary\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"dictation.wav\"\r\n"
              "Content-Type: audio/wav\r\n\r\n"
              "RIFF\0\r\n\r\n"
              "--ovrin-form-boundary--\r\n"s);
}

TEST(MultipartForm, ChoosesABoundaryThatNoPartContains) {
    MultipartForm form;
    form.addField("prompt", "--ovrin-form-boundary and ovrin-form-boundary-1");
    const auto encoded = form.encode();
    EXPECT_EQ(encoded.contentType, "multipart/form-data; boundary=ovrin-form-boundary-2");
    EXPECT_TRUE(encoded.body.starts_with("--ovrin-form-boundary-2\r\n"));
    EXPECT_TRUE(encoded.body.ends_with("\r\n--ovrin-form-boundary-2--\r\n"));
}

TEST(MultipartForm, KeepsQuotesAndLineBreaksOutOfTheHeaders) {
    MultipartForm form;
    form.addFile("a\"b", "x\r\nInjected: 1\".wav", "audio/wav\r\nX: y", "data");
    const auto body = form.encode().body;
    EXPECT_NE(body.find("name=\"ab\"; filename=\"xInjected: 1.wav\"\r\nContent-Type: audio/wavX: y\r\n\r\ndata"),
              std::string::npos)
        << body;
}

}  // namespace
