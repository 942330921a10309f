// Two CANopen buses, each on its own controller of one simulated CAN bus.
// Members are destroyed bottom-up: the buses close before their controllers
// go, and the controllers detach before the simulated bus stops.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"

#include <memory>

namespace ParloTest {

struct CSimNetwork
{
    CSimNetwork()
        : controllerA(new Zub::CSimCanController(&simBus))
        , controllerB(new Zub::CSimCanController(&simBus))
    {
        busA.setController(controllerA.get());
        busB.setController(controllerB.get());
    }

    bool connectBoth()
    {
        return busA.connectToNetwork(Zub::BAUDRATE_500K) == 0 && busB.connectToNetwork(Zub::BAUDRATE_500K) == 0;
    }

    Zub::CSimCanBus simBus;
    std::unique_ptr<Zub::CSimCanController> controllerA;
    std::unique_ptr<Zub::CSimCanController> controllerB;
    Zub::CCANopenBus busA;
    Zub::CCANopenBus busB;
};

} // namespace ParloTest
