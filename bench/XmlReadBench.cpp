// Outside XML at the readers' 1 MiB cap: what it costs to read, or to refuse,
// the documents that took TinyXML's attribute check minutes, the worst that
// the attributes' bound still lets through, and a converted legacy encoding.
#include "Platform/cf/XmlDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kCap = 1 << 20;

std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

// One element with 80,000 attributes, as in a 770 KB preset.
std::string OneCrowdedElement() { return "<r><a" + Attributes(80000) + "/></r>"; }

// Elements with as many attributes as the bound allows, up to the cap.
std::string ElementsAtTheBound()
{
    const std::string element = "<a" + Attributes(cf::kMaxXmlAttributes) + "/>";
    std::string text = "<r>";
    while (text.size() + element.size() + 4 < kCap) text += element;
    return text + "</r>";
}

// Latin-1 text up to the cap, every other byte above 0x7F.
std::string Latin1Document()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>";
    while (text.size() + 32 < kCap) text += "<p n=\"Caf\xE9\">\xE0 la cr\xE8me</p>";
    return text + "</r>";
}

void BM_ParseXml(benchmark::State& state, std::string (*make)(), bool parses)
{
    const std::string text = make();
    for (auto _ : state) {
        TiXmlDocument document;
        if (cf::ParseXmlDocument(document, text, TIXML_ENCODING_UTF8) != parses) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_ParseXml, 80000AttributesRefused, OneCrowdedElement, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseXml, ElementsAtTheBoundTo1MiB, ElementsAtTheBound, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseXml, Latin1To1MiB, Latin1Document, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
