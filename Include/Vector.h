// The growable array every deliverable uses for short lists: the standard
// vector with two searches by value.
#pragma once

#include <vector>

template <class T>
class Vector : public std::vector<T> {
public:
    using std::vector<T>::vector;

    // The first index holding an element equal to value, or (unsigned long)-1.
    unsigned long indexOf(T const& value) const
    {
        for (unsigned long i = 0; i < this->size(); ++i)
            if ((*this)[i] == value)
                return i;
        return static_cast<unsigned long>(-1);
    }

    bool has(T const& value) const { return indexOf(value) < this->size(); }
};
