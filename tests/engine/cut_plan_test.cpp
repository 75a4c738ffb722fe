// SPDX-License-Identifier: MIT
#include "engine/cut_plan.h"

#include "fakes/memory_source.h"
#include "engine/xing_frame.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// MPEG 1, 44.1 kHz, joint stereo: layer III at 128 and 320 kbit/s, layer II at 128 and 192.
constexpr Header layer3At128k{0xFF, 0xFB, 0x90, 0x64};
constexpr Header layer3At320k{0xFF, 0xFB, 0xE0, 0x64};
constexpr Header layer2At128k{0xFF, 0xFD, 0x80, 0x64};
constexpr Header layer2At192k{0xFF, 0xFD, 0xA0, 0x64};

// Frames alternating between two headers, each a header and then zero bytes.
Bytes alternating(const Header& a, const Header& b, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const Header& header = i % 2 ? b : a;
        Bytes frame(mp3::parseFrameHeader(header)->frameBytes, 0);
        std::copy(header.begin(), header.end(), frame.begin());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

std::vector<OutputPiece> plan(const Bytes& file, int start, int end)
{
    MemorySource source(file);
    const auto map = buildPositionMap(source);
    return planCut(*map, start, end).value();
}

// A layer III stream whose bit rate varies gets a Xing frame that counts the frames cut and
// whose table of contents rises from 0 through their bytes.
TEST(CutPlan, VariableBitRateLayerThreeGetsAXingFrameOfItsOwn)
{
    const Bytes file = alternating(layer3At128k, layer3At320k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 10, 60);
    ASSERT_EQ(pieces.size(), 2u);
    const auto& written = std::get<std::vector<std::uint8_t>>(pieces[0]);
    const auto header = mp3::parseFrameHeader(written);
    const auto xing = mp3::readXingFrame(written, *header);
    ASSERT_TRUE(xing);
    EXPECT_TRUE(xing->variableBitRate);
    EXPECT_EQ(xing->frameCount, 100u);
    const SourceRange frames = std::get<SourceRange>(pieces[1]);
    EXPECT_EQ(xing->byteCount, written.size() + frames.length);
    EXPECT_EQ(frames.offset, 20 * (417 + 1044) / 2u);
    EXPECT_EQ(xing->toc->front(), 0);
    EXPECT_TRUE(std::is_sorted(xing->toc->begin(), xing->toc->end()));
    // Half the frames in, half their bytes: the frames pair up into equal lengths.
    EXPECT_EQ((*xing->toc)[50], 128);
}

// Xing frames belong to layer III: other layers are cut without one, whatever their bit rates.
TEST(CutPlan, OtherLayersGetNoXingFrame)
{
    const Bytes file = alternating(layer2At128k, layer2At192k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 10, 60);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SourceRange>(pieces[0]));
}

TEST(CutPlan, ConstantBitRateWithoutXingFrameIsCopiedAsItIs)
{
    const Bytes file = alternating(layer3At128k, layer3At128k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 25, 75);
    EXPECT_EQ(pieces, std::vector<OutputPiece>{(SourceRange{50 * 417, 100 * 417})});
}

} // namespace
