// Decoding and validation of patch manifests of growing size: the time per
// entry must stay flat (duplicate detection is a hash set, not a scan).

#include <benchmark/benchmark.h>

#include <string>

#include "common/base/sha256.h"
#include "common/patcher/manifest.h"

namespace {

std::string ManifestText(int64_t entries) {
  common::PatchManifest m{1, "1.0", "now", {}};
  m.Files.reserve(static_cast<size_t>(entries));
  for (int64_t i = 0; i < entries; ++i) {
    std::string path = "Data/Set" + std::to_string(i % 97) + "/Item_" + std::to_string(i) + ".dat";
    m.Files.push_back({path, i, common::Sha256Hex(path)});
  }
  return common::EncodePatchManifest(m);
}

void BM_DecodeAndValidate(benchmark::State& state) {
  const std::string text = ManifestText(state.range(0));
  for (auto _ : state) {
    auto m = common::DecodePatchManifest(text);
    if (!m) state.SkipWithError(m.error().message().c_str());
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeAndValidate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ValidateOnly(benchmark::State& state) {
  auto decoded = common::DecodePatchManifest(ManifestText(state.range(0)));
  common::PatchManifest copy;
  for (auto _ : state) {
    // The fresh copy (and freeing the last one) is not part of validation.
    state.PauseTiming();
    copy = *decoded;
    state.ResumeTiming();
    auto st = common::ValidatePatchManifest(copy);
    benchmark::DoNotOptimize(st);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ValidateOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
