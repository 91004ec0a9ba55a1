/*
 * Builds the picture settings by copying each matching field of MCEffectParam unchanged, with no
 * conversion or range check.
 */
#include "engine/video/video_effect_param.h"

MCVideoEffectParam MakeVideoEffectParam(const MCEffectParam& effect) {
    // Starts from the defaults, so ioStop is left null along with extraRotation, gifPalette and
    // sourceSubtitleFile.
    MCVideoEffectParam video;
    video.speed = effect.speed;
    video.contrast = effect.contrast;
    video.brightness = effect.brightness;
    video.saturation = effect.saturation;
    video.redBalance = effect.redBalance;
    video.greenBalance = effect.greenBalance;
    video.blueBalance = effect.blueBalance;
    video.subtitleFile = effect.subtitleFile;
    video.rotation = effect.rotation;
    video.overlayEnabled = effect.overlayEnabled;
    video.overlayMode = effect.overlayMode;
    video.overlayImageWidth = effect.overlayImageWidth;
    video.overlayImageHeight = effect.overlayImageHeight;
    video.overlayImage = effect.overlayImage;
    video.cropX = effect.cropX;
    video.cropY = effect.cropY;
    video.cropWidth = effect.cropWidth;
    video.cropHeight = effect.cropHeight;
    video.keepAspect = effect.keepAspect;
    video.paletteImage = effect.paletteImage;
    // The caller's filter chain is copied whole, as is every string here.
    video.userChain = effect.userChain;
    return video;
}
