/*
 * Reduces a field mode and a field to one engine code, 3, 1 or 2, leaving 0 for pairs that do not
 * match.
 */
#include "MCHostLib/MCField.h"

#include "MCHostLib/MCAssert.h"

MCField::MCField(_avx2Field field, _avx2FieldMode mode) : m_Field(field), m_FieldMode(mode)
{
    int const f = field;
    switch (mode) {
    case 0:
    case 1:
        if (f == 0 || f == 3)
            m_nField = 3;
        break;
    case 2:
    case 3:
        if (f == 1 || f == 2)
            m_nField = static_cast<int16_t>(f);
        break;
    case 4:
    case 6:
        if (f == 1)
            m_nField = 1;
        break;
    case 5:
    case 7:
        if (f == 2)
            m_nField = 2;
        break;
    default:
        break;
    }
    // Mode 4 with field 2, for example, arrives here with 0.
    if (m_nField == 0)
        MC_ASSERT_TEXT("!\"Unsupported field mode\"");
}
