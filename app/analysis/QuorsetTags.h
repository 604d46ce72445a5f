#pragma once

#include <cstdint>

// The tags of a Quorset project stream, by what their items hold. Tags that the
// import reads and drops are not named here; QuorsetImport.cpp lists them with
// the shape of their values.
namespace corvelian::quorsetTag {

// The main stream: the project header.
inline constexpr std::uint16_t projectGenerated = 100;    // F64 Julian date
inline constexpr std::uint16_t projectLastChanged = 101;  // F64 Julian date
inline constexpr std::uint16_t projectDescription = 105;  // Str
inline constexpr std::uint16_t itemCount = 106;           // I16, the length of later byte lists

// The instrument.
inline constexpr std::uint16_t ionSensorX = 112;             // F32, the sensor on the x axis facing +x
inline constexpr std::uint16_t ionSensorRadius = 114;        // F32
inline constexpr std::uint16_t ionSensorXAgain = 115;        // F32, as 112
inline constexpr std::uint16_t ionSensorRadiusAgain = 116;   // F32, as 114
inline constexpr std::uint16_t instrumentDirection = 145;    // I8, target and sensor along +x (1) or -x
inline constexpr std::uint16_t spectrometerType = 149;       // I16, 0 linear, else reflectron
inline constexpr std::uint16_t accelerationRegion = 150;     // F32
inline constexpr std::uint16_t driftRegion = 151;            // F32
inline constexpr std::uint16_t xPlanePosition = 152;         // F32
inline constexpr std::uint16_t yPlanePosition = 153;         // F32
inline constexpr std::uint16_t zPlanePosition = 154;         // F32
inline constexpr std::uint16_t ionGrid = 169;                // F32 radius of a new ion grid
inline constexpr std::uint16_t ionGridX = 170;               // F32
inline constexpr std::uint16_t accelerationGrid = 171;       // F32 x of a new acceleration grid
inline constexpr std::uint16_t targetX = 172;                // F32
inline constexpr std::uint16_t targetRadius = 173;           // F32
inline constexpr std::uint16_t reflectronGrid = 174;         // F32 x of a new reflectron grid
inline constexpr std::uint16_t ionSensorResponseTime = 181;  // F32

// The plasma, the ranges and the bins.
inline constexpr std::uint16_t energyDistribution = 129;            // I16 kind
inline constexpr std::uint16_t energyDistributionParameters = 130;  // 4 x 4 F32
inline constexpr std::uint16_t tofRange = 131;                      // 2F32, seconds
inline constexpr std::uint16_t tofBins = 132;                       // I16
inline constexpr std::uint16_t energyRange = 133;                   // 2F32
inline constexpr std::uint16_t energyBins = 134;                    // I16
inline constexpr std::uint16_t tauRange = 135;                      // 2F32
inline constexpr std::uint16_t xCrossingRange = 155;                // 2 x 2 F32
inline constexpr std::uint16_t yCrossingRange = 156;                // 2 x 2 F32
inline constexpr std::uint16_t zCrossingRange = 157;                // 2 x 2 F32
inline constexpr std::uint16_t turningRange = 158;                  // 2 x 2 F32
inline constexpr std::uint16_t turningBins = 159;                   // I16
inline constexpr std::uint16_t launchPositionCount = 160;           // I16

// Sub-records: the item's tag is followed by items of the record's own range.
inline constexpr std::uint16_t simulationRecord = 200;

// The measured tables.
inline constexpr std::uint16_t measuredPositionCount = 400;       // I16; new efficiency, resolution and stretch tables
inline constexpr std::uint16_t measuredPotentialCount = 401;      // I16
inline constexpr std::uint16_t efficiencyPositionIDs = 402;       // position count x F32
inline constexpr std::uint16_t efficiencyPotentials = 403;        // potential count x F32
inline constexpr std::uint16_t massResolutionData = 404;          // positions-by-potentials F32
inline constexpr std::uint16_t efficiencyData = 405;              // positions-by-potentials F32
inline constexpr std::uint16_t stretchParameterData = 406;        // positions-by-potentials F32
inline constexpr std::uint16_t efficiencyPositionIDsAgain = 407;  // as 402
inline constexpr std::uint16_t massResolutionRecord = 410;        // data-container record
inline constexpr std::uint16_t efficiencyRecord = 411;            // data-container record
inline constexpr std::uint16_t stretchParameterRecord = 412;      // data-container record

// The lab data.
inline constexpr std::uint16_t labStretchPositionCount = 420;      // I16; a new stretch table
inline constexpr std::uint16_t labStretchPotentialCount = 421;     // I16
inline constexpr std::uint16_t labStretchPositions = 422;          // position count x F32
inline constexpr std::uint16_t labStretchPotentials = 423;         // potential count x F32
inline constexpr std::uint16_t labStretchData = 426;               // positions-by-potentials F32
inline constexpr std::uint16_t labStretchParameterRecord = 430;    // data-container record
inline constexpr std::uint16_t labStretchUncertaintyRecord = 431;  // data-container record
inline constexpr std::uint16_t labNumberOfLines = 432;             // I16
inline constexpr std::uint16_t labLineData = 433;                  // I16, then a data-container record
inline constexpr std::uint16_t labLineSigma = 434;                 // I16, then a data-container record
inline constexpr std::uint16_t labLineParameter = 435;             // I16, then a line-parameter record

// The launch positions.
inline constexpr std::uint16_t launchPositionIDs = 450;     // launch-position count x U16
inline constexpr std::uint16_t launchPositionValues = 451;  // launch-position count x F32

// A simulation record (tag 200): the simulation's settings, then its ions as
// columns of one entry per ion.
namespace simulation {
inline constexpr std::uint16_t mass = 201;                   // F32
inline constexpr std::uint16_t energy = 202;                 // F32
inline constexpr std::uint16_t accelerationVoltage = 203;    // F32
inline constexpr std::uint16_t reflectronVoltage = 204;      // F32
inline constexpr std::uint16_t launchPosition = 205;         // 3F32
inline constexpr std::uint16_t energyStep = 206;             // F32
inline constexpr std::uint16_t azimuthStep = 207;            // F32
inline constexpr std::uint16_t elevationStep = 208;          // F32
inline constexpr std::uint16_t timeOfFlightOf0eV = 209;      // F32
inline constexpr std::uint16_t timeResolution = 210;         // F32
inline constexpr std::uint16_t massResolution = 211;         // F32
inline constexpr std::uint16_t hasEnergyGrid = 212;          // U8
inline constexpr std::uint16_t hasAzimuthGrid = 214;         // U8
inline constexpr std::uint16_t hasElevationGrid = 215;       // U8
inline constexpr std::uint16_t position = 216;               // U16
inline constexpr std::uint16_t dropped217 = 217;             // U16, dropped
inline constexpr std::uint16_t userTofRange = 218;           // 2F32, seconds
inline constexpr std::uint16_t userTauRange = 219;           // 2F32
inline constexpr std::uint16_t userxCrossingRange = 220;     // 2 x 2 F32
inline constexpr std::uint16_t useryCrossingRange = 221;     // 2 x 2 F32
inline constexpr std::uint16_t userzCrossingRange = 222;     // 2 x 2 F32
inline constexpr std::uint16_t userTurningRange = 223;       // 2 x 2 F32
inline constexpr std::uint16_t dropped224 = 224;             // U16, dropped
inline constexpr std::uint16_t ionCount = 300;               // U32, the entries of every column below
inline constexpr std::uint16_t ids = 301;                    // U32
inline constexpr std::uint16_t launchVelocities = 302;       // 3F32
inline constexpr std::uint16_t launchEnergies = 303;         // F32
inline constexpr std::uint16_t timesOfFlight = 304;          // F32
inline constexpr std::uint16_t impactPositions = 305;        // 3F32
inline constexpr std::uint16_t impactVelocities = 306;       // 3F32
inline constexpr std::uint16_t impactEnergies = 307;         // F32
inline constexpr std::uint16_t launchAngles = 308;           // 2F32, azimuth and elevation
inline constexpr std::uint16_t jacobians = 309;              // F32
inline constexpr std::uint16_t timesAtXPlaneCrossing = 310;  // F32, optional
inline constexpr std::uint16_t xPlaneCrossingPoints = 311;   // 3F32, optional
inline constexpr std::uint16_t timesAtTurn = 312;            // F32, optional
inline constexpr std::uint16_t positionsAtTurn = 314;        // 3F32, optional
inline constexpr std::uint16_t dropped315 = 315;             // F32, dropped
inline constexpr std::uint16_t timesAtYPlaneCrossing = 316;  // F32, optional
inline constexpr std::uint16_t yPlaneCrossingPoints = 317;   // 3F32, optional
inline constexpr std::uint16_t timesAtZPlaneCrossing = 318;  // F32, optional
inline constexpr std::uint16_t zPlaneCrossingPoints = 319;   // 3F32, optional
}  // namespace simulation

// A data-container record.
namespace container {
inline constexpr std::uint16_t name = 501;                // Str
inline constexpr std::uint16_t unit = 502;                // Str
inline constexpr std::uint16_t scale = 503;               // F32
inline constexpr std::uint16_t numberOfPositions = 504;   // U16
inline constexpr std::uint16_t positions = 505;           // F32 per position
inline constexpr std::uint16_t positionIDs = 506;         // U16 per position
inline constexpr std::uint16_t numberOfPotentials = 507;  // U16
inline constexpr std::uint16_t potentials = 508;          // F32 per potential
inline constexpr std::uint16_t data = 509;                // positions-by-potentials F32
inline constexpr std::uint16_t format = 510;              // Str
}  // namespace container

// A line-parameter record.
namespace line {
inline constexpr std::uint16_t name = 520;             // Str
inline constexpr std::uint16_t dustComposition = 521;  // Str
inline constexpr std::uint16_t mass = 522;             // F32
inline constexpr std::uint16_t impactSpeed = 523;      // 2F32
}  // namespace line

}  // namespace corvelian::quorsetTag
