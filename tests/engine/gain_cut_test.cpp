// SPDX-License-Identifier: MIT
// Cuts of real MP3 files with fades and a volume, as players hear them: decoded by libmpg123
// and by ffmpeg, the stretch between the fades is the source's samples times the volume's
// factor, the fades follow their lines in every 10 ms, the edges are digital silence, every
// CRC is right and the decoders' checkers find nothing the plain cut did not have; and the
// volumes refused, with the nearest that fits.

#include "engine/stretch_cut.h"

#include "window/cut_output_check.h"
#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "fakes/fake_files.h"
#include "engine/gain_plan.h"
#include "engine/mp3_crcs.h"
#include "engine/player_test_support.h"
#include "engine/xing_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& path)
{
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

// What a decoder's checker says of a file: ffmpeg's with every CRC checked, and mpg123's test
// mode, which decodes without playing.
std::string checkersSay(const std::string& path)
{
    std::string said = commandOutput("/usr/bin/mpg123 -t -q '" + path + "' 2>&1").value_or("no mpg123");
    if (std::filesystem::exists("/usr/bin/ffmpeg"))
        said += commandOutput("/usr/bin/ffmpeg -v error -err_detect crccheck -i '" + path + "' -f null - 2>&1")
                    .value_or("no ffmpeg");
    return said;
}

// Every CRC of a cut's output: each protected frame's, and the LAME extension's music CRC (of
// every byte after its Xing frame up to the ID3v1 tag) and tag CRC.
void expectEveryCrcRight(const Bytes& output, const PositionMap& source)
{
    const std::size_t framesFrom = mp3::id3v2TagLength(output);
    const std::size_t framesEnd = output.size() - (source.endsWithId3v1 ? mp3::id3v1Bytes : 0);
    const auto xingHeader = mp3::parseFrameHeader(std::span(output).subspan(framesFrom));
    ASSERT_TRUE(xingHeader);
    const std::span xingFrame = std::span(output).subspan(framesFrom, xingHeader->frameBytes);
    const auto xing = mp3::readXingFrame(xingFrame, *xingHeader);
    ASSERT_TRUE(xing && xing->lameExtension) << "a cut of these sources has a LAME extension";
    const std::size_t extensionAt = 4 + mp3::sideInfoBytes(*xingHeader) + 120;
    const auto stored = [&](std::size_t at) { return std::uint16_t(xingFrame[at] << 8 | xingFrame[at + 1]); };
    EXPECT_EQ(stored(extensionAt + 34), lameCrc(xingFrame.first(extensionAt + 34))) << "tag CRC";
    const std::span frames = std::span(output).subspan(framesFrom + xingFrame.size(),
                                                       framesEnd - framesFrom - xingFrame.size());
    EXPECT_EQ(stored(extensionAt + 32), lameCrc(frames)) << "music CRC";
    int protectedFrames = 0;
    for (std::size_t at = 0; at + 4 <= frames.size();) {
        const auto header = mp3::parseFrameHeader(frames.subspan(at));
        ASSERT_TRUE(header) << "a frame at " << at;
        if (header->protectedByCrc) {
            ++protectedFrames;
            EXPECT_EQ(frames[at + 4] << 8 | frames[at + 5], frameCrc(frames.subspan(at), mp3::sideInfoBytes(*header)))
                << "the CRC of the frame at " << at;
        }
        at += header->frameBytes;
    }
    if (source.firstFrame.protectedByCrc) {
        EXPECT_GT(protectedFrames, 0);
    }
}

// The level of `samples` [from, to) (sample frames of `channels` values) over `reference`'s
// same samples, in dB; nullopt where the reference is silent.
std::optional<double> levelOver(const std::vector<std::int16_t>& samples, const std::vector<std::int16_t>& reference,
                                std::size_t from, std::size_t to, int channels)
{
    double energy = 0;
    double referenceEnergy = 0;
    for (std::size_t i = from * std::size_t(channels); i < to * std::size_t(channels); ++i) {
        energy += double(samples[i]) * samples[i];
        referenceEnergy += double(reference[i]) * reference[i];
    }
    if (referenceEnergy == 0)
        return std::nullopt;
    return 10 * std::log10(std::max(energy, 1e-3) / referenceEnergy);
}

struct GainCase {
    const char* name;
    const char* file;
    int start;
    int end;
    StretchGain gain;
};

void PrintTo(const GainCase& c, std::ostream* out)
{
    *out << c.name;
}

class CutWithGain : public testing::TestWithParam<GainCase> {
protected:
    StretchCutResult cut(const GainCase& c, const StretchGain& gain, const std::string& output,
                         const FrameDecoderFactory& decoders = makeMpg123Decoder)
    {
        return cutStretch(files, maps, decoders,
                          {fixturePath(c.file), output, Percent{c.start}, Percent{c.end}, gain});
    }

    TempFolder folder;
    PosixFileAccess files;
    PositionMaps maps;
};

// The samples of a decoding of the cut with the gain and of the plain cut, side by side: the
// middle, away from the fades' granules, is the plain cut's times the volume's factor within a
// step of 16 bits; each 10 ms of the fades is as loud as the lines of the plan say within
// 1 dB, but for the granules' reach at the silent edges; the first and last samples are 0.
void expectGainFollowed(const std::vector<std::int16_t>& gained, const std::vector<std::int16_t>& plain, int channels,
                        int sampleRate, const GainPlan& plan, const StretchGain& gain, const char* decoder)
{
    ASSERT_EQ(gained.size(), plain.size()) << decoder;
    const std::size_t length = plain.size() / std::size_t(channels);
    const double factor = std::exp2(gain.volumeSteps / 4.0);
    const auto fadeReach = [&](double seconds) {
        return seconds > 0 ? std::size_t(seconds * sampleRate) + 2 * 1152 : 0;
    };
    long off = 0;
    for (std::size_t i = fadeReach(gain.fadeInSeconds) * std::size_t(channels);
         i < (length - fadeReach(gain.fadeOutSeconds)) * std::size_t(channels); ++i)
        off += std::abs(gained[i] - std::lround(plain[i] * factor)) > 1;
    EXPECT_EQ(off, 0) << decoder << ": samples between the fades more than a step off the source's times "
                      << factor;

    const std::size_t window = std::size_t(sampleRate) / 100;
    const double start = double(plan.stretchSamples().begin);
    constexpr std::size_t granulesReach = 1631;
    double worst = 0;
    for (std::size_t from = granulesReach; from + window + granulesReach <= length; from += window) {
        const bool inFade = from < fadeReach(gain.fadeInSeconds) || from + window > length - fadeReach(gain.fadeOutSeconds);
        const std::optional<double> measured = levelOver(gained, plain, from, from + window, channels);
        if (!inFade || !measured)
            continue;
        double power = 0;
        for (std::size_t t = from; t < from + window; ++t)
            power += std::pow(10.0, plan.curveDecibels(start + double(t)) / 10);
        const double expected = 10 * std::log10(power / double(window));
        worst = std::max(worst, std::abs(*measured - expected));
        EXPECT_NEAR(*measured, expected, 1.0) << decoder << ": the 10 ms from sample " << from;
    }
    testing::Test::RecordProperty(std::string(decoder) + "_worst_window_dB", std::to_string(worst));

    for (int c = 0; c < channels; ++c) {
        if (gain.fadeInSeconds > 0) {
            EXPECT_EQ(gained[std::size_t(c)], 0) << decoder << ": the first sample";
        }
        if (gain.fadeOutSeconds > 0) {
            EXPECT_EQ(gained[gained.size() - 1 - std::size_t(c)], 0) << decoder << ": the last sample";
        }
    }
}

TEST_P(CutWithGain, IsTheSourceTimesTheVolumeWithFadesThatFollowTheirLines)
{
    const GainCase& c = GetParam();
    const std::string plainPath = folder.file("plain.mp3");
    const std::string gainedPath = folder.file("gained.mp3");
    ASSERT_EQ(cut(c, {}, plainPath).outcome, StretchCutResult::written);
    ASSERT_EQ(cut(c, c.gain, gainedPath).outcome, StretchCutResult::written);

    const auto map = mapOfFixture(c.file);
    const GainPlan plan(*map, map->frameAt(c.start), map->frameAt(c.end), c.gain);
    const ReferenceSound plain = decodeWithMpg123(plainPath, Trimming::gapless);
    const ReferenceSound gained = decodeWithMpg123(gainedPath, Trimming::gapless);
    ASSERT_EQ(gained.format, plain.format);
    const int channels = plain.format.channels;
    expectGainFollowed(gained.samples, plain.samples, channels, plain.format.sampleRate, plan, c.gain, "libmpg123");
    if (const auto plainByFfmpeg = decodeWithFfmpeg(plainPath))
        expectGainFollowed(*decodeWithFfmpeg(gainedPath), *plainByFfmpeg, channels, plain.format.sampleRate, plan,
                           c.gain, "ffmpeg");

    expectEveryCrcRight(bytesOf(gainedPath), *map);
    EXPECT_EQ(checkersSay(gainedPath), checkersSay(plainPath));
    EXPECT_EQ(bytesOf(gainedPath).size(), bytesOf(plainPath).size());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CutWithGain,
    testing::Values(
        // Joint stereo, every frame mid/side; from the first frame, and with warm-up frames.
        GainCase{"cbr_whole_louder", "cbr_128k.mp3", 0, 100, {0.5, 0.5, 2}},
        GainCase{"cbr_middle_quieter", "cbr_128k.mp3", 25, 75, {0.5, 0.5, -2}},
        // Its warm-up's first frame rebuilt to hold the bit reservoir.
        GainCase{"vbr_louder", "vbr.mp3", 20, 90, {0.5, 1, 2}},
        GainCase{"crc_protected_louder", "crc_protected.mp3", 10, 90, {0.5, 0.5, 2}},
        // Frames mid/side and left/right, half as loud: bit for bit in a float decoder.
        GainCase{"joint_stereo_half", "joint_stereo.mp3", 0, 100, {1, 1, -4}},
        GainCase{"mono_louder", "mono_44k.mp3", 30, 100, {0.5, 0.5, 2}},
        GainCase{"mpeg2_mono_louder", "mono_22k_mpeg2.mp3", 10, 90, {0.5, 0.5, 2}},
        // A volume alone, and fades alone.
        GainCase{"cbr_volume_alone", "cbr_128k.mp3", 36, 43, {0, 0, 3}},
        GainCase{"vbr_fades_alone", "vbr.mp3", 0, 100, {1, 0.5, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A volume past what the granules' gains or 16 bits hold is refused before anything is written,
// and the volume it names as the nearest that fits is one that is cut, the next one beyond it
// one that is refused.
TEST_F(CutWithGain, RefusesAVolumeThatDoesNotFitAndNamesTheNearestThatDoes)
{
    struct Refusal {
        const char* file;
        int volumeSteps;
        StretchCutResult::Outcome outcome;
    };
    // The chirps peak just under half the full scale; the gains of cbr_128k.mp3's granules
    // between 10 % and 90 % lie between 132 and 155.
    for (const Refusal& r : {Refusal{"cbr_128k.mp3", 5, StretchCutResult::volumeClips},
                             Refusal{"cbr_128k.mp3", 200, StretchCutResult::volumeOutOfRange},
                             Refusal{"cbr_128k.mp3", -150, StretchCutResult::volumeOutOfRange},
                             Refusal{"mono_22k_mpeg2.mp3", 6, StretchCutResult::volumeClips}}) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.volumeSteps));
        const GainCase c{"", r.file, 10, 90, {0.5, 0.5, r.volumeSteps}};
        const std::string output = folder.file(std::string(r.file) + std::to_string(r.volumeSteps));
        const StretchCutResult refused = cut(c, c.gain, output);
        EXPECT_EQ(refused.outcome, r.outcome);
        EXPECT_FALSE(std::filesystem::exists(output));
        const int fits = refused.volumeThatFits;
        const int further = r.volumeSteps > 0 ? fits + 1 : fits - 1;
        EXPECT_NE(cut({"", r.file, 10, 90, {0.5, 0.5, further}}, {0.5, 0.5, further}, output).outcome,
                  StretchCutResult::written);
        ASSERT_EQ(cut(c, {0.5, 0.5, fits}, output).outcome, StretchCutResult::written) << "at " << fits;
        const std::vector<std::int16_t> samples = decodeWithMpg123(output, Trimming::gapless).samples;
        EXPECT_LT(*std::max_element(samples.begin(), samples.end()), 32767);
        EXPECT_GT(*std::min_element(samples.begin(), samples.end()), -32768);
    }
    EXPECT_EQ(cut({"", "cbr_128k.mp3", 10, 90, {}}, {0, 0, 4}, folder.file("twice.mp3")).outcome,
              StretchCutResult::written)
        << "+6 dB, twice a chirp just under half the full scale, fits";
}

// Louder needs a decoder to tell whether it clips; quieter does not.
TEST_F(CutWithGain, RefusesALouderVolumeItCannotDecodeToCheck)
{
    const GainCase c{"", "cbr_128k.mp3", 10, 90, {}};
    EXPECT_EQ(cut(c, {0, 0, 1}, folder.file("louder.mp3"), {}).outcome, StretchCutResult::clippingUnchecked);
    EXPECT_FALSE(std::filesystem::exists(folder.file("louder.mp3")));
    EXPECT_EQ(cut(c, {1, 1, -1}, folder.file("quieter.mp3"), {}).outcome, StretchCutResult::written);
}

TEST_F(CutWithGain, RefusesFadesOfAFileWithoutMpegAudio)
{
    const GainCase c{"", "random.mp3", 10, 90, {}};
    EXPECT_EQ(cut(c, {1, 0, 0}, folder.file("out.mp3")).outcome, StretchCutResult::gainNeedsLayerIII);
    EXPECT_EQ(cut(c, {}, folder.file("out.mp3")).outcome, StretchCutResult::written);
}

// The LAME extension tells the louder stretch's ReplayGain: its radio gain 1.5 dB lower a step.
TEST_F(CutWithGain, LowersTheReplayGainByTheVolume)
{
    const GainCase c{"", "cbr_128k.mp3", 10, 90, {}};
    const auto radioGain = [](const std::string& path) {
        const Bytes bytes = bytesOf(path);
        const auto header = mp3::parseFrameHeader(bytes);
        const auto xing = mp3::readXingFrame(bytes, *header);
        const std::uint16_t field = std::uint16_t(xing->lameExtension->at(15) << 8 | xing->lameExtension->at(16));
        return (field & 0x200 ? -1 : 1) * (field & 0x1FF);
    };
    ASSERT_EQ(cut(c, {}, folder.file("plain.mp3")).outcome, StretchCutResult::written);
    ASSERT_EQ(cut(c, {0, 0, 3}, folder.file("louder.mp3")).outcome, StretchCutResult::written);
    ASSERT_EQ(cut(c, {0, 0, -2}, folder.file("quieter.mp3")).outcome, StretchCutResult::written);
    const int plain = radioGain(folder.file("plain.mp3"));
    ASSERT_NE(plain, 0) << "lame writes a radio gain";
    EXPECT_EQ(radioGain(folder.file("louder.mp3")), plain - 45);
    EXPECT_EQ(radioGain(folder.file("quieter.mp3")), plain + 30);
}

} // namespace
