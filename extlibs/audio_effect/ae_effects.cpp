// The effects that are plain filters, and the effect factory.

#include <climits>
#include <cmath>
#include <memory>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

#include "extlibs/audio_effect/ae_chain.h"
#include "extlibs/audio_effect/ae_mix_effect.h"

namespace VAE {
namespace {

using detail::AEChain;
using detail::AEEffect;

// Reduces or changes channels, rate and sample format; -1 keeps a value.
class FormatEffect final : public AEEffect {
public:
    AEEffectType Type() const override { return AEEffectType::FormatConvert; }

    int Append(AEChain& chain) override {
        // A missing key, or a float that is not whole, reads as -1, so a stored 2.5 channels means
        // keep the stream's count.
        const int64_t channels = arg_.GetInteger(kArgChannelsOut).value_or(-1);
        const int64_t rate = arg_.GetInteger(kArgRateOut).value_or(-1);
        const int64_t format = arg_.GetInteger(kArgFormatOut).value_or(-1);

        detail::FilterOptions options;
        if (channels != -1) {
            if (channels < 1 || channels > 64) return AVERROR(EINVAL);
            AVChannelLayout layout{};
            // Mask 0 makes MakeLayout take the default layout for the count, extended past 7.1 as
            // needed.
            detail::MakeLayout(static_cast<int>(channels), 0, &layout);
            options.emplace_back("channel_layouts", detail::LayoutText(layout));
            av_channel_layout_uninit(&layout);
        }
        if (rate != -1) {
            if (rate < 1 || rate > INT_MAX) return AVERROR(EINVAL);
            options.emplace_back("sample_rates", std::to_string(rate));
        }
        if (format != -1) {
            if (format < INT_MIN || format > INT_MAX) return AVERROR(EINVAL);
            // A value with no FFmpeg sample format is rejected instead of being ignored.
            const int ffmpeg = AefmtToFffmt(static_cast<AESmplFmt>(format));
            if (ffmpeg == AV_SAMPLE_FMT_NONE) return AVERROR(EINVAL);
            options.emplace_back("sample_fmts",
                                 av_get_sample_fmt_name(static_cast<AVSampleFormat>(ffmpeg)));
        }
        // With no value given, no filter is added and the stream passes unchanged.
        if (options.empty()) return 0;
        // aformat only restricts what its input link may carry; the aresample before it is the
        // filter that converts to it.
        const int ret = chain.Append("aresample", {});
        return ret < 0 ? ret : chain.Append("aformat", options);
    }
};

// Tempo change without pitch change. atempo is cleanest within [0.5, 2], so
// larger changes are made by several of them in a row.
class SpeedEffect final : public AEEffect {
public:
    AEEffectType Type() const override { return AEEffectType::Speed; }

    int Append(AEChain& chain) override {
        const auto ratio = arg_.GetReal(kArgSpeedRatio);
        // The ratio may be stored as any numeric type; a value that is not finite or lies outside
        // [1/1024, 1024] is rejected.
        if (!ratio || !std::isfinite(*ratio) || *ratio < kMinRatio || *ratio > kMaxRatio) {
            return AVERROR(EINVAL);
        }
        double rest = *ratio;
        // Steps of 2 or 0.5 come off first: 5 gives atempo 2, 2, then 1.25; 0.1 gives 0.5 three
        // times, then 0.8.
        while (rest > 2.0 || rest < 0.5) {
            const double step = rest > 2.0 ? 2.0 : 0.5;
            const int ret = AppendTempo(chain, step);
            if (ret < 0) return ret;
            rest /= step;
        }
        // A remainder of 1, as for 4 after two steps, adds no filter.
        if (std::fabs(rest - 1.0) > 1e-9) {
            const int ret = AppendTempo(chain, rest);
            if (ret < 0) return ret;
        }
        // The whole ratio, not the steps, goes into the chain's tempo, which the linker reads to
        // place the first output timestamp.
        chain.ScaleTempo(*ratio);
        return 0;
    }

private:
    static constexpr double kMinRatio = 1.0 / 1024;
    static constexpr double kMaxRatio = 1024;

    static int AppendTempo(AEChain& chain, double tempo) {
        return chain.Append("atempo", {{"tempo", detail::FormatNumber(tempo)}});
    }
};

class VolumeEffect final : public AEEffect {
public:
    AEEffectType Type() const override { return AEEffectType::Volume; }

    int Append(AEChain& chain) override {
        const auto ratio = arg_.GetReal(kArgVolumeRatio);
        // Zero is allowed and silences the stream; exactly 1 adds no filter.
        if (!ratio || !std::isfinite(*ratio) || *ratio < 0) return AVERROR(EINVAL);
        if (*ratio == 1.0) return 0;
        return chain.Append("volume", {{"volume", detail::FormatNumber(*ratio)}});
    }
};

}  // namespace

std::unique_ptr<IAEEffect> GnrEffect(AEEffectType type) {
    // Each known type has its case; any other value leaves the switch and gives null.
    switch (type) {
        case AEEffectType::FormatConvert:
            return std::make_unique<FormatEffect>();
        case AEEffectType::Mix:
            return std::make_unique<detail::MixEffect>();
        case AEEffectType::Speed:
            return std::make_unique<SpeedEffect>();
        case AEEffectType::Volume:
            return std::make_unique<VolumeEffect>();
    }
    return nullptr;
}

}  // namespace VAE
