#include "GPUProcessors/ImageScanner.h"

#include <algorithm>

GPUImageScanner::GPUImageScanner(GPUHelper* helper, int width, int height)
    : m_pHelper(helper), m_nWidth(width), m_nHeight(height)
{
}

GPUImageScanner::~GPUImageScanner() { m_pHelper = nullptr; }

GPUImageDiagonalScanner::GPUImageDiagonalScanner(GPUHelper* helper, int width, int height)
    : GPUImageScanner(helper, width, height), m_nNextDiagonal(0), m_nDiagonals(width + height - 1)
{
}

void GPUImageDiagonalScanner::Reset() { m_nNextDiagonal = 0; }

bool GPUImageDiagonalScanner::Iterate()
{
    const int k = m_nNextDiagonal;
    const int count = m_nDiagonals;
    if (k >= count)
        return false;
    // Diagonals grow by one position until the shorter side is reached, keep
    // that length, and shrink again towards the last corner; positions below
    // height - 1 - k lie left of the area.
    const int m = std::min(m_nWidth, m_nHeight);
    const int length = k < m - 1 ? k + 1 : std::min(m, count - k);
    const int start = m < count - k ? std::max(m_nHeight - 1 - k, 0) : 0;
    const bool result = ProcessDiagonal(k, start, length);
    ++m_nNextDiagonal;
    return result;
}
