// SPDX-License-Identifier: MIT
#include "window/mpg123_decoder.h"

#include <mpg123.h>

#include <cstddef>
#include <vector>

namespace {

// The largest output of one frame: 1152 samples per channel, two channels.
constexpr std::size_t maxFrameSamples = 1152 * 2;

// mpg123_init() is needed only by library versions before 1.27; it is idempotent there.
bool initialiseLibrary()
{
    static const bool initialised = mpg123_init() == MPG123_OK;
    return initialised;
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// A feed-mode handle that decodes each frame as soon as it is complete and to signed 16-bit
// samples whatever the stream's rate and channels; null when the library refuses.
Handle openFeedHandle()
{
    if (!initialiseLibrary())
        return nullptr;
    Handle handle(mpg123_new(nullptr, nullptr));
    if (!handle)
        return nullptr;
    // Full frames are fed, so the parser need not wait for the next header to trust one;
    // gapless trimming would make a frame's output depend on where in the file it lies.
    const long flags = MPG123_QUIET | MPG123_NO_READAHEAD;
    bool ready = mpg123_param(handle.get(), MPG123_FLAGS, flags, 0) == MPG123_OK &&
                 mpg123_format_none(handle.get()) == MPG123_OK;
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; ready && i < rateCount; ++i)
        ready = mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) ==
                MPG123_OK;
    if (!ready || mpg123_open_feed(handle.get()) != MPG123_OK)
        return nullptr;
    return handle;
}

class Mpg123Decoder : public FrameDecoder {
public:
    explicit Mpg123Decoder(Handle handle) : handle_(std::move(handle)), output_(maxFrameSamples) {}

    std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame) override
    {
        std::size_t bytes = 0;
        int result = mpg123_decode(handle_.get(), frame.data(), frame.size(),
                                   reinterpret_cast<unsigned char*>(output_.data()),
                                   output_.size() * sizeof(std::int16_t), &bytes);
        if (result == MPG123_NEW_FORMAT) {
            readFormat();
            // The format is announced before any sample of the frame is put out.
            result = mpg123_decode(handle_.get(), nullptr, 0, reinterpret_cast<unsigned char*>(output_.data()),
                                   output_.size() * sizeof(std::int16_t), &bytes);
        }
        if (result != MPG123_OK && result != MPG123_NEED_MORE)
            return std::nullopt;
        return DecodedFrame{std::span(output_.data(), bytes / sizeof(std::int16_t)), format_};
    }

private:
    void readFormat()
    {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(handle_.get(), &rate, &channels, &encoding);
        format_ = {int(rate), channels};
    }

    Handle handle_;
    std::vector<std::int16_t> output_;
    PcmFormat format_;
};

} // namespace

std::unique_ptr<FrameDecoder> makeMpg123Decoder()
{
    Handle handle = openFeedHandle();
    if (!handle)
        return nullptr;
    return std::make_unique<Mpg123Decoder>(std::move(handle));
}
