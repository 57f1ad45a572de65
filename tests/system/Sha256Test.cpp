// SHA-256 against the FIPS 180 examples, fed whole and in odd pieces.
#include "system/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct CDigestCase {
    const char* name;
    std::string message;
    const char* hex;
};

std::vector<CDigestCase> FipsCases() {
    return {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

// Every test runs once per engine this processor has; the processor's own
// instructions are what users' machines mostly run.
class Sha256Test : public ::testing::TestWithParam<Sha256Engine> {
protected:
    void SetUp() override {
        m_previous = ActiveSha256Engine();
        if (!SelectSha256Engine(GetParam())) GTEST_SKIP() << "this processor lacks the SHA extensions";
    }
    void TearDown() override { SelectSha256Engine(m_previous); }

private:
    Sha256Engine m_previous = Sha256Engine::Portable;
};

INSTANTIATE_TEST_SUITE_P(Engines, Sha256Test,
                         ::testing::Values(Sha256Engine::Portable, Sha256Engine::ProcessorInstructions),
                         [](const ::testing::TestParamInfo<Sha256Engine>& info) {
                             return info.param == Sha256Engine::Portable ? "Portable" : "ProcessorInstructions";
                         });

TEST_P(Sha256Test, FipsExamplesFedWhole) {
    for (const CDigestCase& test : FipsCases()) {
        CSha256 digest;
        digest.Update(test.message.data(), test.message.size());
        EXPECT_EQ(Sha256Hex(digest.Finish()), test.hex) << test.name;
        EXPECT_EQ(Sha256Hex(Sha256Of(test.message.data(), test.message.size())), test.hex) << test.name;
    }
}

// Pieces of 1, 3, 63, 64, 65 and 1000 bytes cross every block boundary in
// every position: the pending part of a block must join the next piece.
TEST_P(Sha256Test, FipsExamplesFedInPiecesOfEverySize) {
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
        for (const CDigestCase& test : FipsCases()) {
            CSha256 digest;
            for (size_t at = 0; at < test.message.size(); at += piece) {
                const size_t size = std::min(piece, test.message.size() - at);
                digest.Update(test.message.data() + at, size);
            }
            EXPECT_EQ(Sha256Hex(digest.Finish()), test.hex) << test.name << ", pieces of " << piece;
        }
    }
}

// Messages whose length puts the padding's length field in the same block or
// forces one more: 55, 56 and 64 bytes are the edges.
TEST_P(Sha256Test, LengthsAtThePaddingEdges) {
    const struct {
        size_t length;
        const char* hex;
    } cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& test : cases) {
        const std::string message(test.length, 'a');
        CSha256 digest;
        digest.Update(message.data(), 1);
        digest.Update(message.data() + 1, message.size() - 1);
        EXPECT_EQ(Sha256Hex(digest.Finish()), test.hex) << test.length << " bytes";
    }
}

// After Finish the object starts over: a second message digests as if alone.
TEST_P(Sha256Test, FinishStartsOver) {
    CSha256 digest;
    digest.Update("something else", 14);
    digest.Finish();
    digest.Update("abc", 3);
    EXPECT_EQ(Sha256Hex(digest.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256HexTest, HexIsLowerCaseAndComplete) {
    CSha256Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 8 + 0x0f);
    const std::string hex = Sha256Hex(digest);
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.substr(0, 6), "0f171f");
    EXPECT_EQ(hex.substr(56), "eff7ff07");
}

}  // namespace
