#pragma once

// Identity shared by the application shell, the device link and the library.
namespace Cyclora {

inline constexpr char kApplicationVersion[] = "1,4,0";
inline constexpr char kApplicationName[] = "Cyclora";
inline constexpr char kOrganisationName[] = "Norvane";
inline constexpr char kOrganisationDomain[] = "cyclora.example";
inline constexpr char kDefaultProtocolName[] = "New Protocol";

// Where users find updates and help; shown when a machine's firmware is too new or too old.
inline constexpr char kMakerWebAddress[] = "www.cyclora.example";
inline constexpr char kSupportEmailAddress[] = "support@cyclora.example";

// The software version the program reports to machines and shows in its title.
inline constexpr int kSoftwareMajorVersion = 1;
inline constexpr int kSoftwareMinorVersion = 6;

} // namespace Cyclora
