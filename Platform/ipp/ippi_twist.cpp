/*
 * Runs a 3 by 4 colour matrix over a four-channel byte image in bands of rows. A row goes through
 * the SSE2 kernel first, when it is built in and enabled, and the scalar loop takes the pixels
 * that are left. Without the kernel the scalar loop does the whole row.
 */
#include "Platform/ipp/ippi_color.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_twist_sse2.h"

using ipp_standin::CheckTwo;
using ipp_standin::RoundToByte;
using ipp_standin::RowAt;

IppStatus ippiColorTwist32f_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f twist[3][4])
{
    if (!twist)
        return ippStsNullPtrErr;
    const IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
    if (s != ippStsNoErr)
        return s;
    float m[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = twist[i][j];
    const bool ran = ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(roi.width * 4LL), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Ipp8u* src = RowAt(pSrc, srcStep, y);
            Ipp8u* dst = RowAt(pDst, dstStep, y);
            int x = 0;
#if RB_HAVE_SSE2
            if (ipp_standin::UseSimd()) {
                x = ipp_standin::TwistRow8uSse2(src, dst, roi.width, m);
                src += 4 * x;
                dst += 4 * x;
            }
#endif
            // For a width of 10 the kernel returns 8, and this loop does pixels 8 and 9.
            for (; x < roi.width; ++x, src += 4, dst += 4) {
                // Loaded before the first write, since dst may be the same row as src.
                const float a = src[0], b = src[1], c = src[2];
                dst[0] = RoundToByte(m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3]);
                dst[1] = RoundToByte(m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3]);
                dst[2] = RoundToByte(m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3]);
            }
        }
    });
    return ran ? ippStsNoErr : ippStsErr;
}
