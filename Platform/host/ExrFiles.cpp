#include "Platform/host/ExrFiles.h"

#include "Platform/host/ExrChannels.h"
#include "Platform/host/ExrDwaChunks.h"
#include "Platform/host/ExrImfFiles.h"

#include <OpenEXR/openexr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <sys/stat.h>

namespace avxhost {

namespace {

// The library's first message about the file read on this thread, kept
// instead of printed (it reports on the thread that met the fault).
thread_local std::string* t_kept = nullptr;

void KeepMessage(exr_const_context_t, exr_result_t code, char const* message)
{
    if (t_kept && t_kept->empty())
        *t_kept = message && *message ? message : exr_get_default_error_message(code);
}

struct Finisher {
    void operator()(exr_context_t context) const { exr_finish(&context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<exr_context_t>, Finisher>;

std::string Broken(std::string const& reason)
{
    return "a broken OpenEXR image" + (reason.empty() ? std::string() : " (" + reason + ")");
}

long long FloorMod(long long v, long long m) { return ((v % m) + m) % m; }

// Decodes chunks whose every channel the picture takes, none of them
// subsampled, straight into the samples.
class ExrReader {
public:
    ExrReader(exr_context_t context, std::vector<ExrChannel> wanted, Samples* samples)
        : m_context(context), m_wanted(std::move(wanted)), m_image(samples->image)
    {
    }

    // Decodes one chunk (lines, or a tile whose top-left pixel is at
    // (x, y) of the data window) into the samples.
    exr_result_t Decode(exr_chunk_info_t const& chunk, int x, int y)
    {
        exr_decode_pipeline_t decode{};
        exr_result_t result = exr_decoding_initialize(m_context, 0, &chunk, &decode);
        if (result != EXR_ERR_SUCCESS)
            return result;
        struct Destroyer {
            exr_const_context_t context;
            exr_decode_pipeline_t* decode;
            ~Destroyer() { exr_decoding_destroy(context, decode); }
        } destroyer{m_context, &decode};
        std::size_t const stride = m_image.elemSize();
        for (int c = 0; c < decode.channel_count; ++c) {
            exr_coding_channel_info_t& channel = decode.channels[c];
            channel.decode_to_ptr = nullptr;
            ExrChannel const* wanted = Find(channel.channel_name);
            if (!wanted || channel.width <= 0 || channel.height <= 0)
                continue;
            channel.user_data_type = EXR_PIXEL_FLOAT;
            channel.user_bytes_per_element = sizeof(float);
            channel.decode_to_ptr = m_image.ptr<unsigned char>(y) + x * stride + wanted->slot * sizeof(float);
            channel.user_pixel_stride = static_cast<std::int32_t>(stride);
            channel.user_line_stride = static_cast<std::int32_t>(m_image.step);
        }
        result = exr_decoding_choose_default_routines(m_context, 0, &decode);
        if (result == EXR_ERR_SUCCESS)
            result = exr_decoding_run(m_context, 0, &decode);
        return result;
    }

private:
    ExrChannel const* Find(char const* name) const
    {
        for (ExrChannel const& wanted : m_wanted)
            if (name && wanted.name == name)
                return &wanted;
        return nullptr;
    }

    exr_context_t m_context;
    std::vector<ExrChannel> m_wanted;
    cv::Mat& m_image;
};

std::string Names(exr_attr_chlist_t const& channels)
{
    std::string names;
    for (int i = 0; i < channels.num_channels; ++i)
        names += (i ? ", " : "") + std::string(channels.entries[i].name.str, channels.entries[i].name.length);
    return names.empty() ? "none" : names;
}

// The channels the picture takes, in the order of its floats, and how many
// there are; empty with the reason when the file has none to read.
std::vector<ExrChannel> Choose(exr_attr_chlist_t const& channels, int* count, std::string* why)
{
    auto find = [&](char const* name) -> exr_attr_chlist_entry_t const* {
        for (int i = 0; i < channels.num_channels; ++i)
            if (std::string(channels.entries[i].name.str, channels.entries[i].name.length) == name)
                return &channels.entries[i];
        return nullptr;
    };
    std::vector<ExrChannel> wanted;
    auto want = [&](char const* name, int slot) {
        if (exr_attr_chlist_entry_t const* entry = find(name))
            wanted.push_back({name, slot, entry->x_sampling, entry->y_sampling});
    };
    bool const colour = find("R") || find("G") || find("B");
    if (colour) {
        want("B", 0);
        want("G", 1);
        want("R", 2);
    } else if (find("Y") && (find("RY") || find("BY"))) {
        *why = "luminance and chroma channels (" + Names(channels) +
               "), which the editor does not read (it reads R, G, B or Y, and A)";
        return {};
    } else if (find("Y")) {
        want("Y", 0);
    } else {
        *why = "no colour channels (it has " + Names(channels) + "; the editor reads R, G, B or Y, and A)";
        return {};
    }
    int const colours = colour ? 3 : 1;
    *count = colours + (find("A") ? 1 : 0);
    want("A", colours);
    return wanted;
}

bool FailWith(std::string const& kept, std::string* why)
{
    *why = Broken(kept);
    return false;
}

// Whether a call of the library succeeded; its code's meaning is the reason
// when it said nothing itself.
bool Succeeded(exr_result_t result, std::string* kept)
{
    if (result != EXR_ERR_SUCCESS && kept->empty())
        *kept = exr_get_default_error_message(result);
    return result == EXR_ERR_SUCCESS;
}

// Hands each chunk the picture takes to `use` with its index and the place
// of its top-left pixel in the data window, top to bottom: every chunk of
// lines, or every tile of the first level. Stops with false at the first
// whose leader the library cannot read (the reason in `kept`) or that `use`
// refuses.
template <typename Use>
bool EachChunk(exr_const_context_t context, exr_storage_t storage, exr_attr_box2i_t window, std::string* kept, Use use)
{
    exr_chunk_info_t chunk{};
    long long index = 0;
    auto unread = [&](exr_result_t result) {
        if (result == EXR_ERR_SUCCESS)
            return false;
        std::string const said = *kept;
        *kept = "chunk " + std::to_string(index) + " cannot be read from the file" +
                (said.empty() ? std::string() : " (" + said + ")");
        return true;
    };
    if (storage == EXR_STORAGE_SCANLINE) {
        std::int32_t lines = 0;
        if (!Succeeded(exr_get_scanlines_per_chunk(context, 0, &lines), kept) || lines <= 0)
            return false;
        for (long long y = window.min.y; y <= window.max.y; y += lines, ++index) {
            if (unread(exr_read_scanline_chunk_info(context, 0, static_cast<int>(y), &chunk)))
                return false;
            if (chunk.start_y != y) {
                *kept = "chunk " + std::to_string(index) + " holds the lines from " + std::to_string(chunk.start_y) +
                        ", not from " + std::to_string(y);
                return false;
            }
            if (!use(index, chunk, 0, static_cast<int>(y - window.min.y)))
                return false;
        }
        return true;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    exr_tile_level_mode_t levels{};
    exr_tile_round_mode_t round{};
    if (!Succeeded(exr_get_tile_descriptor(context, 0, &tileWidth, &tileHeight, &levels, &round), kept) ||
        tileWidth == 0 || tileHeight == 0)
        return false;
    long long const width = static_cast<long long>(window.max.x) - window.min.x + 1;
    long long const height = static_cast<long long>(window.max.y) - window.min.y + 1;
    for (long long ty = 0; ty * tileHeight < height; ++ty)
        for (long long tx = 0; tx * tileWidth < width; ++tx, ++index)
            if (unread(exr_read_tile_chunk_info(context, 0, static_cast<int>(tx), static_cast<int>(ty), 0, 0, &chunk)) ||
                !use(index, chunk, static_cast<int>(tx * tileWidth), static_cast<int>(ty * tileHeight)))
                return false;
    return true;
}

// How many bytes a chunk unpacks to at most for each byte it stores, 0 when
// the codec sets no such bound: an RLE run of two bytes makes at most 128,
// and zlib (ZIP, and PXR24 after narrowing floats) stays below 1032 to 1.
std::uint64_t Expansion(exr_compression_t compression)
{
    switch (compression) {
    case EXR_COMPRESSION_NONE:
        return 1;
    case EXR_COMPRESSION_RLE:
        return 64;
    case EXR_COMPRESSION_ZIPS:
    case EXR_COMPRESSION_ZIP:
    case EXR_COMPRESSION_PXR24:
        return 2048;
    default:
        return 0;
    }
}

// The bytes a chunk's pixels take unpacked: each channel's samples among
// them. The core library counts the lines of a channel sampled on every few
// lines as if they divided the chunk's lines evenly. (A tile's start is its
// index, but tiles hold no subsampled channels.)
std::uint64_t UnpackedBytes(exr_attr_chlist_t const& channels, exr_chunk_info_t const& chunk)
{
    std::uint64_t bytes = 0;
    for (int i = 0; i < channels.num_channels; ++i) {
        exr_attr_chlist_entry_t const& c = channels.entries[i];
        long long const columns = SamplesBetween(c.x_sampling, chunk.start_x, chunk.start_x + chunk.width - 1LL);
        long long const lines = SamplesBetween(c.y_sampling, chunk.start_y, chunk.start_y + chunk.height - 1LL);
        bytes += static_cast<std::uint64_t>(columns * lines) * (c.pixel_type == EXR_PIXEL_HALF ? 2 : 4);
    }
    return bytes;
}

// Whether a compressed DWA chunk's leader states what the channels take.
bool DwaChunkFits(exr_const_context_t context, exr_attr_chlist_t const& channels, exr_chunk_info_t const& chunk,
                  std::string const& name, std::string* kept)
{
    exr_chunk_info_t head = chunk;
    head.packed_size = std::min<std::uint64_t>(chunk.packed_size, kDwaLeaderBytes);
    std::string leader(static_cast<std::size_t>(head.packed_size), '\0');
    if (!Succeeded(exr_read_chunk(context, 0, &head, leader.data()), kept))
        return false;
    std::string why;
    if (DwaLeaderFits(leader, channels, chunk, &why))
        return true;
    *kept = name + " " + why;
    return false;
}

// Whether every chunk the picture takes lies whole within the file, holds
// at least the bytes its codec needs for what it unpacks to and no more
// than that (a chunk that compresses no smaller is stored as it is), and
// all of them, with their leaders and the table of offsets, fit in the file
// together; a DWA chunk's parts hold what the channels take. A header of a
// few hundred bytes can state a picture of gigabytes: this is asked before
// any memory is taken for it.
bool ChunksFit(exr_const_context_t context, exr_storage_t storage, exr_attr_box2i_t window,
               exr_compression_t compression, exr_attr_chlist_t const& channels, std::int32_t chunks,
               std::uint64_t fileSize, std::string* kept)
{
    std::uint64_t const expansion = Expansion(compression);
    bool const dwa = compression == EXR_COMPRESSION_DWAA || compression == EXR_COMPRESSION_DWAB;
    std::uint64_t const leader = storage == EXR_STORAGE_SCANLINE ? 8 : 20;
    std::uint64_t needed = static_cast<std::uint64_t>(chunks) * 8;
    return EachChunk(context, storage, window, kept, [&](long long index, exr_chunk_info_t const& chunk, int, int) {
        std::string const name = "chunk " + std::to_string(index);
        if (chunk.data_offset > fileSize || chunk.packed_size > fileSize - chunk.data_offset) {
            *kept = name + " lies beyond the end of the file";
            return false;
        }
        std::uint64_t const unpacked = UnpackedBytes(channels, chunk);
        if (expansion && (unpacked / expansion > chunk.packed_size ||
                          (unpacked / expansion == chunk.packed_size && unpacked % expansion != 0))) {
            *kept = name + " holds " + std::to_string(chunk.packed_size) + " bytes, too few for the " +
                    std::to_string(unpacked) + " it unpacks to";
            return false;
        }
        if (chunk.packed_size > unpacked) {
            *kept = name + " holds " + std::to_string(chunk.packed_size) + " bytes, more than the " +
                    std::to_string(unpacked) + " its pixels take";
            return false;
        }
        needed += leader + chunk.packed_size;
        if (needed > fileSize) {
            *kept = "its chunks take more than the file's " + std::to_string(fileSize) + " bytes";
            return false;
        }
        return !dwa || chunk.packed_size == unpacked || DwaChunkFits(context, channels, chunk, name, kept);
    });
}

// The core library of this release converts half channels to floats with
// routines that take every channel of a chunk to be filled and none to be
// subsampled, whatever the pipeline states: where a channel is left out
// (the picture does not take it, or a subsampled one has no line in the
// chunk) they write its neighbour's samples in its place, or write to its
// null destination; where one is subsampled they write as many of its lines
// as the chunk has.
bool CoreDecodesWhole(exr_attr_chlist_t const& channels, std::vector<ExrChannel> const& wanted)
{
    for (int i = 0; i < channels.num_channels; ++i) {
        exr_attr_chlist_entry_t const& channel = channels.entries[i];
        std::string const name(channel.name.str, channel.name.length);
        if (channel.x_sampling != 1 || channel.y_sampling != 1 ||
            std::none_of(wanted.begin(), wanted.end(), [&](ExrChannel const& w) { return w.name == name; }))
            return false;
    }
    return true;
}

}  // namespace

bool ReadExrSamples(std::string const& path, long long const statedWidth, long long const statedHeight,
                    Samples* samples, std::string* why)
{
    std::string kept;
    t_kept = &kept;
    struct Forget {
        ~Forget() { t_kept = nullptr; }
    } forget;
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = KeepMessage;
    exr_context_t opened = nullptr;
    if (!Succeeded(exr_start_read(&opened, path.c_str(), &init), &kept)) {
        if (opened)
            exr_finish(&opened);
        return FailWith(kept, why);
    }
    Context context(opened);
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    exr_attr_box2i_t window{};
    exr_attr_chlist_t const* channels = nullptr;
    std::int32_t chunks = 0;
    struct stat st {};
    if (!Succeeded(exr_get_storage(opened, 0, &storage), &kept) ||
        !Succeeded(exr_get_data_window(opened, 0, &window), &kept) ||
        !Succeeded(exr_get_channels(opened, 0, &channels), &kept) || !channels ||
        !Succeeded(exr_get_chunk_count(opened, 0, &chunks), &kept) || stat(path.c_str(), &st) != 0)
        return FailWith(kept, why);
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED) {
        *why = "deep OpenEXR data, which the editor does not read";
        return false;
    }
    // The table of chunk offsets comes whole before the chunks: a count the
    // file cannot hold is refused before the table is read.
    if (chunks <= 0 || static_cast<std::uint64_t>(chunks) * 8 > static_cast<std::uint64_t>(st.st_size))
        return FailWith("its chunk table reaches beyond the end of the file", why);
    long long const width = static_cast<long long>(window.max.x) - window.min.x + 1;
    long long const height = static_cast<long long>(window.max.y) - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > (1 << 30) || height > (1 << 30))
        return FailWith("an empty data window", why);
    // The library reads a channel list to its end of names, not to the size
    // the attribute states: a header that reads two ways is broken, and the
    // size bounded before reading is the only one memory is taken for.
    if (width != statedWidth || height != statedHeight)
        return FailWith("the OpenEXR library reads a data window of " + std::to_string(width) + " x " +
                            std::to_string(height) + " from its header, which states " + std::to_string(statedWidth) +
                            " x " + std::to_string(statedHeight),
                        why);
    int count = 0;
    std::vector<ExrChannel> wanted = Choose(*channels, &count, why);
    if (wanted.empty())
        return false;
    for (ExrChannel const& w : wanted) {
        bool const fits = w.xSampling >= 1 && w.ySampling >= 1 && FloorMod(window.min.x, w.xSampling) == 0 &&
                          FloorMod(window.min.y, w.ySampling) == 0 && width % w.xSampling == 0 &&
                          height % w.ySampling == 0;
        if (!fits || (storage == EXR_STORAGE_TILED && (w.xSampling != 1 || w.ySampling != 1)))
            return FailWith("channel " + w.name + " is subsampled in a way that does not fit the data window", why);
    }
    exr_compression_t compression = EXR_COMPRESSION_NONE;
    if (!Succeeded(exr_get_compression(opened, 0, &compression), &kept) ||
        !ChunksFit(opened, storage, window, compression, *channels, chunks, static_cast<std::uint64_t>(st.st_size),
                   &kept))
        return FailWith(kept, why);

    samples->image.create(static_cast<int>(height), static_cast<int>(width), CV_MAKETYPE(CV_32F, count));
    samples->rgb = false;
    samples->premultiplied = false;
    samples->minIsWhite = false;
    samples->orientation = 1;
    // A colour channel the file lacks is 0.
    for (int slot = 0; slot < count; ++slot)
        if (std::none_of(wanted.begin(), wanted.end(), [&](ExrChannel const& w) { return w.slot == slot; }))
            for (int y = 0; y < samples->image.rows; ++y)
                for (int x = 0; x < samples->image.cols; ++x)
                    samples->image.ptr<float>(y)[x * count + slot] = 0.0f;

    // The core library of this release decodes no DWA chunks, mixes up the
    // lines of B44 chunks with float channels, and decodes a chunk right only
    // where the picture takes all of its channels and none is subsampled:
    // the others go through the C++ library, whose decoders check their data.
    if (compression == EXR_COMPRESSION_B44 || compression == EXR_COMPRESSION_B44A ||
        compression == EXR_COMPRESSION_DWAA || compression == EXR_COMPRESSION_DWAB ||
        !CoreDecodesWhole(*channels, wanted)) {
        context.reset();
        return ReadExrWithImf(path, window.min.x, window.min.y, wanted, samples->image, &kept) || FailWith(kept, why);
    }
    ExrReader reader(opened, wanted, samples);
    return EachChunk(opened, storage, window, &kept,
                     [&](long long, exr_chunk_info_t const& chunk, int x, int y) {
                         return Succeeded(reader.Decode(chunk, x, y), &kept);
                     }) ||
           FailWith(kept, why);
}

}  // namespace avxhost
