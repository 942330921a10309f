// What the SYS TEC analog input modules (IOX4-8AI, IOX5-8RTD) share: their
// four fixed transmit PDOs, each with the process value (7130h) and status
// (6150h) of two channels, and the reads of a channel's value and status.
// Internal to those two classes.
#pragma once

namespace Zub {

class CDS404MeasurementDevice;

namespace SysTecAnalogInModule {

constexpr unsigned char CHANNELS = 8;
constexpr unsigned char TX_PDOS = 4;

// Master-side PDO objects only: nothing, not even the inhibit times, is
// written to the module, which sends exactly this mapping.
void setupTxPDOs(CDS404MeasurementDevice& device, const unsigned short (&inhibitTimes100us)[TX_PDOS]);
// The analog input block's integer process value, its low 16 bits; -517
// before the set-up.
int readValue(const CDS404MeasurementDevice& device, unsigned char channel, short& value);
int readStatus(const CDS404MeasurementDevice& device, unsigned char channel, unsigned char& status);

} // namespace SysTecAnalogInModule
} // namespace Zub
