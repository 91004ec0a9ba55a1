// How the conversion's effect settings become the audio converter's list.

#include "engine/audio/audio_effect_param.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "extlibs/audio_effect/ae_effect.h"

namespace {

// Builds one expected effect item: the type is stored as its int value and fill writes that
// effect's arguments into item.args, so each helper below lists only its own keys.
MCAudioEffectItem Item(VAE::AEEffectType type, const std::function<void(VAE::AEArg&)>& fill) {
    MCAudioEffectItem item;
    item.type = static_cast<int>(type);
    fill(item.args);
    return item;
}

MCAudioEffectItem Speed(float ratio) {
    return Item(VAE::AEEffectType::Speed,
                [ratio](VAE::AEArg& a) { a.SetFloat(VAE::kArgSpeedRatio, ratio); });
}

MCAudioEffectItem Volume(float ratio) {
    return Item(VAE::AEEffectType::Volume,
                [ratio](VAE::AEArg& a) { a.SetFloat(VAE::kArgVolumeRatio, ratio); });
}

// The shape a mix item must take: repeat on and kArgMixVolumeSrc fixed at 100, with only the file,
// start, length and destination level taken from the arguments.
MCAudioEffectItem Mix(const std::string& file, int64_t start, int64_t length, int32_t level) {
    // Capturing by reference is enough here because Item runs the lambda before Mix returns.
    return Item(VAE::AEEffectType::Mix, [&](VAE::AEArg& a) {
        a.SetBool(VAE::kArgMixRepeat, true);
        a.SetString(VAE::kArgMixFile, file);
        a.SetInt64(VAE::kArgMixStart, start);
        a.SetInt64(VAE::kArgMixLength, length);
        a.SetInt(VAE::kArgMixVolumeDst, level);
        a.SetInt(VAE::kArgMixVolumeSrc, 100);
    });
}

// One table row: set changes a default MCEffectParam, and expected is the whole effects list
// SplitAudioEffects must return, in order.
struct SplitCase {
    const char* name;
    std::function<void(MCEffectParam&)> set;
    std::vector<MCAudioEffectItem> expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitAudioEffectsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAudioEffectsTest, AppendsTheDerivedEffects) {
    MCEffectParam effect;
    GetParam().set(effect);
    // The list is compared whole, so an extra, missing or reordered effect fails; the scalar
    // fields must also come through unchanged.
    const MCAudioEffectParam audio = SplitAudioEffects(effect);
    EXPECT_EQ(audio.effects, GetParam().expected);
    EXPECT_EQ(audio.speed, effect.speed);
    EXPECT_EQ(audio.volume, effect.volume);
    EXPECT_EQ(audio.mixFile, effect.mixFile);
}

// The last argument names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAudioEffectsTest,
    ::testing::Values(SplitCase{"defaults_add_nothing", [](MCEffectParam&) {}, {}},
                      SplitCase{"speed", [](MCEffectParam& e) { e.speed = 1.5; }, {Speed(1.5f)}},
                      SplitCase{"caller_speed_wins",
                                [](MCEffectParam& e) {
                                    // A Speed item already in the caller's list is the only one
                                    // expected: the 2.0 set on the field adds no second Speed.
                                    e.speed = 2.0;
                                    e.effects.push_back(Speed(0.5f));
                                },
                                {Speed(0.5f)}},
                      SplitCase{"volume_even_after_a_caller_volume",
                                [](MCEffectParam& e) {
                                    // Volume behaves the other way: the caller's Volume(2.0) stays
                                    // first and the field's 0.5 is still appended after it.
                                    e.volume = 0.5;
                                    e.effects.push_back(Volume(2.0f));
                                },
                                {Volume(2.0f), Volume(0.5f)}},
                      SplitCase{
                          "order_speed_volume_mix",
                          [](MCEffectParam& e) {
                              // The fields are set in another order, yet the result is speed,
                              // volume, mix. Length is 5000 - 1000 = 4000, and mixVolume 0.555
                              // becomes level 55, so the fraction of 55.5 is dropped.
                              e.mixFile = "/music/bed.mp3";
                              e.volume = 0.8;
                              e.speed = 0.75;
                              e.mixStart = 1000;
                              e.mixEnd = 5000;
                              e.mixVolume = 0.555;
                          },
                          {Speed(0.75f), Volume(0.8f), Mix("/music/bed.mp3", 1000, 4000, 55)}},
                      SplitCase{"open_range_from_a_negative_start",
                                [](MCEffectParam& e) {
                                    e.mixFile = "a.wav";
                                    // A negative start passes through unchanged; with mixEnd left
                                    // at its default the length is INT64_MAX, and the default
                                    // mixVolume yields level 100.
                                    e.mixStart = -10;
                                },
                                {Mix("a.wav", -10, INT64_MAX, 100)}},
                      SplitCase{"absurd_mix_level_is_clamped",
                                [](MCEffectParam& e) {
                                    e.mixFile = "a.wav";
                                    // 1e300 scaled to a level lies far beyond int32_t, and the
                                    // expected level is INT32_MAX; start defaults to 0.
                                    e.mixVolume = 1e300;
                                },
                                {Mix("a.wav", 0, INT64_MAX, INT32_MAX)}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
