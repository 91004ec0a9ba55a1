/*
 * Owns a stopped run's decoders and encoders until destruction closes them.
 */
#include "engine/pipeline/open_coders.h"

#include <utility>

#include "engine/codec/decoder.h"
#include "engine/codec/encoder.h"

MCOpenCoders::MCOpenCoders(std::vector<std::unique_ptr<MCDeCoderBase>> decoders,
                           std::vector<std::unique_ptr<MCEnCoderBase>> encoders)
    : decoders_(std::move(decoders)), encoders_(std::move(encoders)) {}

// Defaulted here, where the included codec headers make both forward-declared types complete for
// unique_ptr.
MCOpenCoders::~MCOpenCoders() = default;
