// The engine's field code for the host's field mode and field.
#pragma once

#include "Platform/avx2/ACFTypes.h"

#include <cstdint>

class MCField {
public:
    // Pairs outside the table print the assertion and give 0.
    MCField(_avx2Field field, _avx2FieldMode mode);
    operator int16_t() const { return m_nField; }

private:
    int16_t m_nField = 0;
    _avx2Field m_Field;
    _avx2FieldMode m_FieldMode;
};
