// The per-block snapshot of every parameter value that the engine works from.
#pragma once

#include <cstdint>

struct BandSettings
{
    float thresh = -18.0f;
    float ratio = 4.0f;
    float knee = 0.0f;
    float attack = 10.0f;
    float release = 120.0f;
    float makeup = 0.0f;
    float range = 60.0f;
    bool upward = false;
    int32_t detector = 1; // 0 RMS, 1 peak
    float detHpfHz = 0.0f;
    bool on = true;
    bool solo = false;
    bool mute = false;
};

// The defaults equal the parameters' defaults, so a fresh record stands in for any value that
// cannot be read.
struct EngineSettings
{
    float harmIn = 0.0f;
    int32_t harmInMode = 0; // 0 "Detector Only", 1 "Audible Pre-Sat"
    int32_t harmOs = 0;     // 0 off, 1 = 2x, 2 = 4x
    bool harmComp = true;
    bool lowLatency = false;
    float harmOut = 0.0f;
    float mix = 1.0f;
    float outputTrim = 0.0f;
    float lookaheadMs = 0.0f;
    float xover[5] { 120.0f, 350.0f, 1000.0f, 3500.0f, 10000.0f };
    int32_t dspVersion = 2;
    BandSettings bands[6];
};
