// A linear scaling that counts its destructions, to check who owns a scaling.
#pragma once

#include "orlix/common/LinearScaling.h"

namespace OrxTest {

class CWatchedScaling : public Orx::CLinearScaling
{
public:
    CWatchedScaling(double factor, double offset, int& destroyed)
        : Orx::CLinearScaling(factor, offset), m_destroyed(destroyed)
    {
    }
    ~CWatchedScaling() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

} // namespace OrxTest
