// Sweeps over an image area in a fixed order, one step per Iterate call: the
// subclass does the work of each step. The diagonal scanner visits the
// anti-diagonals of a width x height area, diagonal k holding the positions
// i in [start, start + length) of at most height positions.
#pragma once

class GPUHelper;

class GPUImageScanner {
public:
    GPUImageScanner(GPUHelper* helper, int width, int height);
    GPUImageScanner(GPUImageScanner const&) = delete;
    GPUImageScanner& operator=(GPUImageScanner const&) = delete;

    // Back to the first step.
    virtual void Reset() = 0;
    // One step; false when there is none left or the step failed.
    virtual bool Iterate() = 0;
    virtual ~GPUImageScanner();

protected:
    GPUHelper* m_pHelper;
    int m_nWidth;
    int m_nHeight;
};

class GPUImageDiagonalScanner : public GPUImageScanner {
public:
    GPUImageDiagonalScanner(GPUHelper* helper, int width, int height);

    void Reset() override;
    bool Iterate() override;
    // The work of diagonal `diagonal`: its positions start .. start + length - 1.
    virtual bool ProcessDiagonal(int diagonal, int start, int length) = 0;

    int DiagonalsNumber() const { return m_nWidth + m_nHeight - 1; }
    int MaxDiagonalLength() const { return m_nHeight; }

protected:
    int m_nNextDiagonal;
    int m_nDiagonals;
};
