#pragma once

// The fields of an ion, declared once.
//
// CORVELIAN_ION_FIELDS is the one list of an ion's 26 fields, in the order the
// document stores them. Every type and every operation that handles all fields
// is made from it: the members of Ion (IonPlainValues), of IonValues and of
// IonColumns, the 33 stored columns of IonContainer and their keys, and the
// loops of IonArray, IonContainer, the imports and the tool. Adding a field is
// one row here (plus its kind, when none of the kinds below fits); the places
// that need its meaning (an import that fills it, an analysis that reads it)
// name it where they use it.
//
// Each row is one of two forms:
//
//   PLAIN(name, Kind, presence, label, storedKey...)
//   RESULT(name, Kind, presence, label, storedKey...)
//
//   name       the field's name in Ion, IonValues and IonColumns
//   Kind       its value, column and stored types (Ion.h): IonScalar<T> for one
//              number, IonStoredUInt32 for an integer stored in 32 bits,
//              IonOptionalFloat for a number an ion may lack, IonVector<N> for
//              N components, IonFloatResult<column> and IonHitResult for the
//              result block's columns (a kind holds no comma: a macro argument
//              cannot)
//   presence   IonFieldPresence (below): whether every ion has the field and
//              which flag of the stored form switches its columns on
//   label      the field in words, for error messages
//   storedKey  the keys of its stored columns, one per component, as plain
//              identifiers (they also name IonContainer's members); none for a
//              field that is not stored
//
// PLAIN fields live in IonColumns, one column per field. RESULT fields live in
// the shared IonResults block that analysis tasks write while the ions are
// shared (see Ion.h).
//
// Walking the table. Code never expands the macro itself outside Ion.h and
// IonContainer.h; it walks the fields with
//
//   forEachIonField([&](auto field) { ... });               // Ion.h
//   forEachStoredIonField(container, [&](auto field, auto&... columns) { ... });
//                                                             // IonContainer.h
//
// which call the lambda once per row, in table order, with an empty descriptor
// whose static members describe the field (decltype(field)::name, ::presence,
// ::keys, ::isResult, ::column for a plain field's IonColumns member,
// ::value for its IonValues member). A snapshot of the columns an analysis
// reads takes them the same way:
//
//   IonColumns snapshot;
//   forEachIonField([&](auto field) {
//       using F = decltype(field);
//       if constexpr (!F::isResult) snapshot.*F::column = ions.columns().*F::column;
//   });
//
// and a snapshot that needs a few fields only names them: ions.columns().azimuth.
#define CORVELIAN_ION_FIELDS(PLAIN, RESULT)                                                                     \
    PLAIN(id, IonStoredUInt32, required, "id", id)                                                              \
    PLAIN(launchVelocity, IonVector<3>, required, "launch velocity", xLaunchVelocity, yLaunchVelocity,          \
          zLaunchVelocity)                                                                                      \
    RESULT(launchSpeed, IonFloatResult<IonResults::Column::launchSpeed>, required, "launch speed", launchSpeed) \
    PLAIN(launchEnergy, IonScalar<float>, required, "launch energy", launchEnergy)                              \
    PLAIN(azimuth, IonScalar<float>, required, "azimuth", azimuth)                                              \
    PLAIN(elevation, IonScalar<float>, required, "elevation", elevation)                                        \
    PLAIN(timeOfFlight, IonScalar<float>, required, "time of flight", timeOfFlight)                             \
    PLAIN(timeAtTurn, IonOptionalFloat, turning, "turning time", timeAtTurn)                                    \
    PLAIN(positionAtTurn, IonVector<3>, turning, "turning position", xpositionAtTurn, yPositionAtTurn,          \
          zPositionAtTurn)                                                                                      \
    PLAIN(timeAtXPlaneCrossing, IonOptionalFloat, xPlane, "x-plane crossing time", timeAtXPlaneCrossing)        \
    PLAIN(timeAtYPlaneCrossing, IonOptionalFloat, yPlane, "y-plane crossing time", timeAtYPlaneCrossing)        \
    PLAIN(timeAtZPlaneCrossing, IonOptionalFloat, zPlane, "z-plane crossing time", timeAtZPlaneCrossing)        \
    PLAIN(xPlaneCrossingPoint, IonVector<2>, xPlane, "x-plane crossing point", yXPlaneCrossingPoint,            \
          zXPlaneCrossingPoint)                                                                                 \
    PLAIN(yPlaneCrossingPoint, IonVector<2>, yPlane, "y-plane crossing point", xYPlaneCrossingPoint,            \
          zYPlaneCrossingPoint)                                                                                 \
    PLAIN(zPlaneCrossingPoint, IonVector<2>, zPlane, "z-plane crossing point", xZPlaneCrossingPoint,            \
          yZPlaneCrossingPoint)                                                                                 \
    PLAIN(impactPosition, IonVector<3>, required, "impact position", xImpactPosition, yImpactPosition,          \
          zImpactPosition)                                                                                      \
    PLAIN(impactVelocity, IonVector<3>, required, "impact velocity", xImpactVelocity, yImpactVelocity,          \
          zImpactVelocity)                                                                                      \
    PLAIN(impactEnergy, IonScalar<float>, required, "impact energy", impactEnergy)                              \
    PLAIN(endOfLife, IonScalar<EndOfLife>, required, "end of life", endOfLife)                                  \
    PLAIN(impactSite, IonScalar<ImpactSite>, defaulted, "impact site", impactSite)                              \
    RESULT(isHittingSensor, IonHitResult, required, "sensor hit", isHittingSensor)                              \
    RESULT(weight, IonFloatResult<IonResults::Column::weight>, notStored, "weight")                             \
    RESULT(jacobian, IonFloatResult<IonResults::Column::jacobian>, required, "Jacobian", jacobian)              \
    RESULT(dj, IonFloatResult<IonResults::Column::dj>, notStored, "dj")                                         \
    RESULT(dr, IonFloatResult<IonResults::Column::dr>, notStored, "dr")                                         \
    RESULT(dn, IonFloatResult<IonResults::Column::dn>, notStored, "dn")

// Expands M(argument, key) once per stored key of a row (none, one, two or three).
#define CORVELIAN_ION_EACH_KEY(M, argument, ...)                                                     \
    __VA_OPT__(CORVELIAN_ION_PICK_4(__VA_ARGS__, CORVELIAN_ION_EACH_KEY_3, CORVELIAN_ION_EACH_KEY_2, \
                                    CORVELIAN_ION_EACH_KEY_1, )(M, argument, __VA_ARGS__))
#define CORVELIAN_ION_PICK_4(a, b, c, name, ...) name
#define CORVELIAN_ION_EACH_KEY_1(M, argument, a) M(argument, a)
#define CORVELIAN_ION_EACH_KEY_2(M, argument, a, b) M(argument, a) M(argument, b)
#define CORVELIAN_ION_EACH_KEY_3(M, argument, a, b, c) M(argument, a) M(argument, b) M(argument, c)

// The row's stored columns as a list of members of object: object.a, object.b.
#define CORVELIAN_ION_KEY_MEMBERS(object, ...)                                                             \
    __VA_OPT__(CORVELIAN_ION_PICK_4(__VA_ARGS__, CORVELIAN_ION_KEY_MEMBERS_3, CORVELIAN_ION_KEY_MEMBERS_2, \
                                    CORVELIAN_ION_KEY_MEMBERS_1, )(object, __VA_ARGS__))
#define CORVELIAN_ION_KEY_MEMBERS_1(object, a) (object).a
#define CORVELIAN_ION_KEY_MEMBERS_2(object, a, b) (object).a, (object).b
#define CORVELIAN_ION_KEY_MEMBERS_3(object, a, b, c) (object).a, (object).b, (object).c

namespace corvelian {

// Whether every ion has a field, and what switches its stored columns on.
enum class IonFieldPresence {
    required,   // every ion has it; its stored columns are always written and read
    defaulted,  // every ion has it; a document without its column reads the default
    turning,    // an ion may lack it; stored when the simulation has turning data
    xPlane,     // an ion may lack it; stored when the simulation crosses the x plane
    yPlane,     // ... the y plane
    zPlane,     // ... the z plane
    notStored,  // every ion has it; the document does not keep it (it starts anew)
};

// Whether an ion may lack the field (its value is an optional or an empty vector).
constexpr bool isOptional(IonFieldPresence presence) {
    return presence == IonFieldPresence::turning || presence == IonFieldPresence::xPlane ||
           presence == IonFieldPresence::yPlane || presence == IonFieldPresence::zPlane;
}

}  // namespace corvelian
