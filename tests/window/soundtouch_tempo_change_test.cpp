// SPDX-License-Identifier: MIT
// The tempo change over the real SoundTouch: a pass at a slower speed lasts the stretch's
// length / speed, keeps a tone's frequency, and gives out the whole stretch, its first and last
// moments included; the next pass starts afresh; and the sound comes out within its latency.
#include "window/soundtouch_tempo_change.h"

#include "window/mpg123_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

constexpr std::size_t framesPerPut = 1152; // an MPEG 1 frame's, as the player puts them

// What one pass of `sound` becomes at `speed`, put a decoded frame at a time.
std::vector<std::int16_t> onePass(TempoChange& tempo, const std::vector<std::int16_t>& sound, PcmFormat format)
{
    std::vector<std::int16_t> out;
    const std::size_t step = framesPerPut * std::size_t(format.channels);
    for (std::size_t at = 0; at < sound.size(); at += step)
        tempo.put(std::span(sound).subspan(at, std::min(step, sound.size() - at)), out);
    tempo.flush(out);
    return out;
}

// A steady tone of `hertz` at half of full scale, `seconds` long, the same in every channel.
std::vector<std::int16_t> tone(double hertz, double seconds, PcmFormat format)
{
    const auto frames = std::size_t(seconds * format.sampleRate);
    std::vector<std::int16_t> sound;
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = 16384 * std::sin(2 * std::numbers::pi * hertz * double(i) / format.sampleRate);
        sound.insert(sound.end(), std::size_t(format.channels), std::int16_t(std::lrint(value)));
    }
    return sound;
}

// The first channel of interleaved sound.
std::vector<double> firstChannel(const std::vector<std::int16_t>& sound, int channels)
{
    std::vector<double> channel;
    for (std::size_t i = 0; i < sound.size(); i += std::size_t(channels))
        channel.push_back(sound[i]);
    return channel;
}

// The frequency of a steady tone, from its rising zero crossings over the middle of the sound
// (its ends, where the stretch starts and flushes, left out).
double frequencyOf(const std::vector<double>& channel, int sampleRate)
{
    const std::size_t from = channel.size() / 10;
    const std::size_t to = channel.size() - from;
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (channel[i - 1] < 0 && channel[i] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    return (crossings - 1) * double(sampleRate) / double(last - first);
}

// Where `piece` lies in `sound` between `from` and `to`, as closely as it does there: the start
// of the best match and how alike it is there (normalised correlation, 1 for the same samples).
struct Match {
    std::size_t at = 0;
    double likeness = -1;
};

Match bestMatch(const std::vector<double>& sound, const std::vector<double>& piece, std::size_t from, std::size_t to)
{
    const double pieceEnergy = std::inner_product(piece.begin(), piece.end(), piece.begin(), 0.0);
    Match best;
    for (std::size_t at = from; at + piece.size() <= std::min(to, sound.size()); ++at) {
        const auto window = sound.begin() + std::ptrdiff_t(at);
        const double product = std::inner_product(piece.begin(), piece.end(), window, 0.0);
        const double energy = std::inner_product(window, window + std::ptrdiff_t(piece.size()), window, 0.0);
        const double likeness = energy > 0 ? product / std::sqrt(pieceEnergy * energy) : 0;
        if (likeness > best.likeness)
            best = {at, likeness};
    }
    return best;
}

struct ToneCase {
    double speed;
    PcmFormat format;
};

class ToneTest : public testing::TestWithParam<ToneCase> {};

TEST_P(ToneTest, APassLastsItsLengthOverTheSpeedAtTheTonesOwnFrequency)
{
    const auto [speed, format] = GetParam();
    const std::vector<std::int16_t> sound = tone(440, 2, format);
    const std::unique_ptr<TempoChange> tempo = makeSoundTouchTempoChange();
    tempo->begin(format, speed);
    const std::vector<std::int16_t> pass = onePass(*tempo, sound, format);

    const double frames = double(sound.size() / std::size_t(format.channels));
    const double passFrames = double(pass.size() / std::size_t(format.channels));
    EXPECT_NEAR(passFrames, frames / speed, frames / speed * 0.01);
    EXPECT_NEAR(frequencyOf(firstChannel(pass, format.channels), format.sampleRate), 440, 440 * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ToneTest,
                         testing::Values(ToneCase{0.75, {44100, 2}}, ToneCase{0.5, {44100, 2}},
                                         ToneCase{0.9, {44100, 2}}, ToneCase{0.75, {22050, 1}}));

// A noise song, its stretch the last two seconds of loud white noise of a lame-made file, as
// libmpg123 decodes it: each 20 ms of it is like no other, so each is found where it came out.
class NoiseSongTest : public testing::Test {
protected:
    void SetUp() override
    {
        const ReferenceSound song = decodeWithMpg123(fixturePath("quiet_then_loud.mp3"), Trimming::gapless);
        format = song.format;
        const auto twoSeconds = std::size_t(2 * format.sampleRate * format.channels);
        ASSERT_GT(song.samples.size(), twoSeconds);
        stretch.assign(song.samples.end() - std::ptrdiff_t(twoSeconds), song.samples.end());
    }

    std::size_t frames(const std::vector<std::int16_t>& sound) const
    {
        return sound.size() / std::size_t(format.channels);
    }
    std::size_t seconds(double s) const { return std::size_t(s * format.sampleRate); }

    PcmFormat format;
    std::vector<std::int16_t> stretch;
};

// Nothing is lost at the ends: the pass starts with the stretch's first 20 ms and ends, before
// the little silence the flush adds, with its last 20 ms (each looked for in the pass's first
// and last tenth of a second); three passes in a row are the same sound, so each starts afresh.
TEST_F(NoiseSongTest, EveryPassAt75PercentHoldsTheWholeStretchAndLastsItsLengthOverTheSpeed)
{
    const double speed = 0.75;
    const std::unique_ptr<TempoChange> tempo = makeSoundTouchTempoChange();
    tempo->begin(format, speed);
    const std::vector<std::int16_t> first = onePass(*tempo, stretch, format);
    EXPECT_NEAR(double(frames(first)), double(frames(stretch)) / speed, 1.0);
    for (int pass = 2; pass <= 3; ++pass)
        EXPECT_EQ(onePass(*tempo, stretch, format), first) << "pass " << pass;

    const std::vector<double> in = firstChannel(stretch, format.channels);
    const std::vector<double> out = firstChannel(first, format.channels);
    const std::size_t piece = seconds(0.02);
    const std::size_t tenth = seconds(0.1);
    const Match start = bestMatch(out, {in.begin(), in.begin() + std::ptrdiff_t(piece)}, 0, tenth);
    const Match end = bestMatch(out, {in.end() - std::ptrdiff_t(piece), in.end()}, out.size() - tenth, out.size());
    EXPECT_GT(start.likeness, 0.9);
    EXPECT_LE(start.at, seconds(0.005));
    EXPECT_GT(end.likeness, 0.9);
    EXPECT_GE(end.at + piece, out.size() - seconds(0.05)) << "the stretch's end came out " << end.at;
}

// The sound put comes out once no more than the latency has gone in after it; a pass shorter
// than the latency still comes out whole at its flush.
TEST_F(NoiseSongTest, SoundComesOutWithinTheLatencyAndAShortPassWhole)
{
    const std::unique_ptr<TempoChange> tempo = makeSoundTouchTempoChange();
    tempo->begin(format, 0.5);
    const std::int64_t latency = tempo->latencyFrames();
    EXPECT_GT(latency, 0);
    EXPECT_LT(latency, std::int64_t(seconds(0.2)));
    std::vector<std::int16_t> out;
    std::size_t put = 0;
    const std::size_t step = framesPerPut * std::size_t(format.channels);
    while (out.empty() && put < stretch.size()) {
        tempo->put(std::span(stretch).subspan(put, step), out);
        put += step;
    }
    EXPECT_LE(std::int64_t(put / std::size_t(format.channels)), latency + std::int64_t(framesPerPut));

    tempo->begin(format, 0.5);
    const std::vector<std::int16_t> oneFrame(stretch.begin(), stretch.begin() + std::ptrdiff_t(step));
    EXPECT_NEAR(double(frames(onePass(*tempo, oneFrame, format))), 2.0 * framesPerPut, 1.0);
}

} // namespace
