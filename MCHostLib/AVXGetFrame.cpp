/*
 * Fetches one input frame through the host's effect and render contexts and describes its pixels
 * to the caller. The constructor fetches and keeps the outcome in m_bFetched, which FillFrame
 * checks before it asks the image anything. The pixels handed out are either the host image's own
 * or a copy with both fields interleaved; the caller gets no ownership, and the copy lasts only
 * until FreeResources runs.
 */
#include "MCHostLib/AVXGetFrame.h"

#include "MCHostLib/MCAssert.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool ValidField(_avx2Field field) { return field >= 0 && field <= 3; }

}  // namespace

CAVXGetFrame::CAVXGetFrame(int frame, IAVXEffectContext* effectContext, IAVXRenderContext* renderContext,
                           _avx2FieldMode fieldMode, unsigned inputIndex)
    : m_pEffectContext(effectContext), m_pRenderContext(renderContext), m_FieldMode(fieldMode),
      m_nInputIndex(inputIndex)
{
    m_bFetched = GetFrame(frame);
}

CAVXGetFrame::~CAVXGetFrame() { FreeResources(); }

bool CAVXGetFrame::GetFrame(int frame)
{
    if (!m_pEffectContext || !m_pRenderContext || frame < 0)
        return false;
    acfUInt32 length = 0;
    if (ACFFAILED(m_pEffectContext->GetLengthInFrames(&length)))
        return false;
    if (static_cast<unsigned>(frame) > length)
        return false;
    // A frame equal to the length is taken as the last one: with 100 frames, 100 becomes 99 and
    // 101 has already been refused.
    if (static_cast<unsigned>(frame) == length)
        frame = static_cast<int>(length) - 1;

    m_pImageInput.Release();
    if (ACFFAILED(m_pEffectContext->GetInput(m_nInputIndex, AVXInputTypeID_Image, IID_IAVXImageInput,
                                             m_pImageInput.ReceiveVoid())) ||
        !m_pImageInput)
        return false;

    _avx2Field field = kAVXField_None;
    if (ACFFAILED(m_pRenderContext->GetField(&field)))
        return false;
    if (field == kAVXField_None || field == kAVXField_Both) {
        MC_ASSERT_TEXT("field == kAVXField_Both || field == kAVXField_None");
    } else if (field == kAVXField_1 || field == kAVXField_2) {
        field = kAVXField_1;  // both single fields are fetched as field 1
    } else {
        return false;
    }

    m_pImage.Release();
    // Stricter than the calls above: any result but ACF_OK is refused, even one that ACFFAILED
    // would let pass.
    if (m_pImageInput->GetImage(frame, field, m_FieldMode, m_pImage.Receive()) != ACF_OK)
        return false;
    return static_cast<bool>(m_pImage);
}

bool CAVXGetFrame::FillFrame(FrameParams* out)
{
    if (!m_bFetched || !out || !m_pImage)
        return false;
    // The field is read only to check that the host answers with a value from 0 to 3; it does not
    // change the output.
    _avx2Field field = kAVXField_None;
    if (ACFFAILED(m_pRenderContext->GetField(&field)) || !ValidField(field))
        return false;

    acfSInt32 property1 = 0, property2 = 0, rowBytes = 0, height = 0, width = 0;
    void* data = nullptr;
    _avx2FieldMode layout = kAVXFieldMode_Progressive;
    // The first failing query ends the chain, and out is filled only at the end, so a false return
    // leaves the caller's struct untouched.
    if (ACFFAILED(m_pImage->GetProperty2(&property2)) || ACFFAILED(m_pImage->GetProperty1(&property1)) ||
        ACFFAILED(m_pImage->GetRowBytes(0, &rowBytes)) || ACFFAILED(m_pImage->GetHeight(&height)) ||
        ACFFAILED(m_pImage->GetWidth(&width)) || ACFFAILED(m_pImage->GetPixelAddress(0, 0, 0, &data)) ||
        ACFFAILED(m_pImage->GetFieldMode(&layout)))
        return false;

    unsigned char* pixels = static_cast<unsigned char*>(data);
    if (layout == kAVXFieldMode_SplitFields) {
        // The interleaved copy is made once and reused by later calls.
        if (!m_pFieldBuffer) {
            acfUInt32 bufferSize = 0;
            if (ACFFAILED(m_pImage->GetBufferSize(&bufferSize)))
                return false;
            // The host's size and row bytes are not trusted: the copy below
            // reads and writes height rows of rowBytes each.
            if (!pixels || rowBytes <= 0 || height <= 0)
                return false;
            // Both factors are widened before multiplying, so a large image does not overflow int;
            // the check above keeps negative values from turning into huge sizes.
            std::size_t const rows = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
            std::size_t const size = std::max<std::size_t>(bufferSize, rows);
            // The trailing parentheses zero the buffer, so bytes the copy does not reach have a
            // defined value.
            m_pFieldBuffer.reset(new (std::nothrow) unsigned char[size]());
            if (!m_pFieldBuffer)
                return false;
            // The upper half of the image holds one field and the lower half the other. With
            // height 6, half is 3: source rows 0, 1, 2 go to rows 0, 2, 4 and source rows 3, 4, 5
            // go to rows 1, 3, 5.
            int const half = height / 2;
            std::size_t const row = static_cast<std::size_t>(rowBytes);
            for (int i = 0; i < half; ++i) {
                std::memcpy(m_pFieldBuffer.get() + (2 * i) * row, pixels + i * row, row);
                std::memcpy(m_pFieldBuffer.get() + (2 * i + 1) * row, pixels + (half + i) * row, row);
            }
        }
        pixels = m_pFieldBuffer.get();
    }

    out->data = pixels;
    out->width = width;
    out->height = height;
    out->stride = rowBytes;
    out->depth = 4;
    out->hostValue1 = property1;
    out->hostValue2 = property2;
    out->format = PixelFormatBGRA8;
    out->flipped = true;
    return true;
}

void CAVXGetFrame::FreeResources()
{
    // The copy and the image go first, then the input and the contexts they were obtained through.
    // Afterwards m_pImage is empty, so FillFrame returns false even though m_bFetched keeps its
    // value.
    m_pFieldBuffer.reset();
    m_pImage.Release();
    m_pImageInput.Release();
    m_pEffectContext.Release();
    m_pRenderContext.Release();
}
