// A test double of the engine bundle, to reach what the real engine never
// does: transitions, unsupported parameter types, scripted parameter reads
// and neighbouring-frame requests, GPU effects whose capability answer is
// chosen, forced CPU switched from outside. Tests reach its state through
// the export FakeEngineGetState of the loaded bundle.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fakeengine {

struct EffectConfig {
    bool present = true;
    std::string name;
    uint32_t caps = 0x3C1;
    std::vector<EffectParamSetup> params;  // what EnumParam answers, by index
    std::vector<std::string> presets;
    std::vector<std::vector<EffectParam>> presetData;  // [preset][param]
    bool gpu = false;           // answers IID_VideoGPUEffect
    bool gpuSupported = true;   // its GPUCaps
    bool gpuForced = false;
    bool uniqueId = false;      // answers IID_EffectUniqueId
    std::vector<unsigned> reads;       // parameters Render and RenderGPU read, in order
    std::vector<int> frameRequests;    // frames Render asks the host for
    bool renderResult = true;
};

// A frame the effect got from IVideoHost::GetFrame (its rows copied).
struct FetchedFrame {
    int frame;
    bool got;
    FrameParams params;
    std::vector<unsigned char> rows;  // width * 4 bytes per row
    bool released;
};

struct RenderRecord {
    unsigned effect;
    bool gpu;
    RenderInfo info;
    FrameParams src, src2, dst;
    bool hasSrc2;
    std::vector<EffectParam> values;  // of `reads`
    std::vector<FetchedFrame> frames;
    HostInfo hostInfo;
};

struct State {
    std::mutex lock;
    EffectConfig effects[10];
    std::vector<RenderRecord> renders;
    // "SetHostInfo <name>", "SetHost", "AlphaBlend", "CopyChannel 3 3",
    // "InvertChannel 3", "SetUniqueId <n>", "GetGPUCaps"...
    std::vector<std::string> calls;
    bool forceCPU = false;
    bool offerServicesGPU = true;
    int liveEffects = 0;

    // Effects as the tables expect them (the real display names and
    // parameter counts, one float parameter each), forced CPU off, logs
    // empty.
    void Reset();
    // Copies, read under the lock (inline: the test reads them itself).
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    std::vector<RenderRecord> Renders()
    {
        std::lock_guard<std::mutex> guard(lock);
        return renders;
    }
};

}  // namespace fakeengine

extern "C" {
typedef fakeengine::State* (*FakeEngineGetStateProc)();
}
