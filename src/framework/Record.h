/*
 * Turns a list of member names into a static Fields() that returns a tuple of JSON keys and member
 * pointers. TORVAN_RECORD passes the names to TORVAN_JSON_FOR_EACH, which picks the FE step
 * matching their count; that step applies TORVAN_JSON_FIELD to each name, and each result is a
 * Field call that builds one FieldDef. The JSON codec walks the tuple with std::apply, so its
 * order is the order in which keys are written.
 */
#pragma once
// A wire record's declaration of its fields, without the JSON that reads and writes them
// (framework/Json.h): a header that declares records includes only this, and only the files
// that read or write them pay for the JSON library.
//
//     struct CountryResponse {
//         std::string country;
//         TORVAN_RECORD(CountryResponse, country)
//     };
#include <tuple>

namespace Torvan {

// One declared field: its JSON key and a pointer to the member (of the record or of a base).
template <class Owner, class Member>
struct FieldDef {
    // Not owned: the text must outlive the definition. The macros pass a string literal, which
    // lasts for the whole program.
    const char* name;
    // Names a place in the type, not in one object, so one definition serves any instance through
    // record.*member. Static members, references and bit-fields cannot be declared this way.
    Member Owner::*member;
};

// Owner is deduced as the class that declares the member: &Derived::member of an inherited member
// gives the base, and record.*member still works on the derived record.
template <class Owner, class Member>
constexpr FieldDef<Owner, Member> Field(const char* name, Member Owner::*member) {
    return {name, member};
}

}  // namespace Torvan

// ---- declaration macros -----------------------------------------------------------------

#define TORVAN_JSON_EXPAND(x) x
// Ends the chain without a comma, because a trailing one would break the std::make_tuple argument
// list.
#define TORVAN_JSON_FE_1(m, T, x) m(T, x)
// Each step handles one name and passes the rest to the step below, since a macro cannot expand
// itself again: FE_3(m, T, a, b, c) becomes m(T, a), m(T, b), m(T, c). TORVAN_JSON_EXPAND forces
// another scan, for preprocessors that pass __VA_ARGS__ on as a single argument.
#define TORVAN_JSON_FE_2(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_1(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_3(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_2(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_4(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_3(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_5(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_4(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_6(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_5(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_7(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_6(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_8(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_7(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_9(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_8(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_10(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_9(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_11(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_10(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_12(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_11(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_13(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_12(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_14(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_13(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_15(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_14(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_16(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_15(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_17(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_16(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_18(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_17(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_19(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_18(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_20(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_19(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_21(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_20(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_22(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_21(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_23(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_22(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_24(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_23(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_25(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_24(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_26(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_25(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_27(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_26(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_28(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_27(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_29(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_28(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_30(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_29(m, T, __VA_ARGS__))
#define TORVAN_JSON_FE_31(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_30(m, T, __VA_ARGS__))
// The longest list one declaration can take. A derived record counts only its own names, as the
// base's fields come from Base::Fields(). Raising the limit means extending the steps,
// TORVAN_JSON_PICK and the list in TORVAN_JSON_FOR_EACH together.
#define TORVAN_JSON_FE_32(m, T, x, ...) m(T, x), TORVAN_JSON_EXPAND(TORVAN_JSON_FE_31(m, T, __VA_ARGS__))
// Drops 32 arguments and yields the 33rd.
#define TORVAN_JSON_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, \
                         _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, NAME, ...) \
    NAME
// The names push the descending list of steps to the right, so the 33rd argument is the step for
// their count: with 2 names, FE_32 to FE_3 fill places 3 to 32 and FE_2 lands on NAME. The list
// must stay descending and without gaps. An empty list still counts as one empty name and does not
// compile; TORVAN_RECORD_SAME_AS covers that case.
#define TORVAN_JSON_FOR_EACH(m, T, ...)                                                                \
    TORVAN_JSON_EXPAND(TORVAN_JSON_PICK(                                                               \
        __VA_ARGS__, TORVAN_JSON_FE_32, TORVAN_JSON_FE_31, TORVAN_JSON_FE_30, TORVAN_JSON_FE_29,       \
        TORVAN_JSON_FE_28, TORVAN_JSON_FE_27, TORVAN_JSON_FE_26, TORVAN_JSON_FE_25, TORVAN_JSON_FE_24, \
        TORVAN_JSON_FE_23, TORVAN_JSON_FE_22, TORVAN_JSON_FE_21, TORVAN_JSON_FE_20, TORVAN_JSON_FE_19, \
        TORVAN_JSON_FE_18, TORVAN_JSON_FE_17, TORVAN_JSON_FE_16, TORVAN_JSON_FE_15, TORVAN_JSON_FE_14, \
        TORVAN_JSON_FE_13, TORVAN_JSON_FE_12, TORVAN_JSON_FE_11, TORVAN_JSON_FE_10, TORVAN_JSON_FE_9,  \
        TORVAN_JSON_FE_8, TORVAN_JSON_FE_7, TORVAN_JSON_FE_6, TORVAN_JSON_FE_5, TORVAN_JSON_FE_4,      \
        TORVAN_JSON_FE_3, TORVAN_JSON_FE_2, TORVAN_JSON_FE_1)(m, T, __VA_ARGS__))
// For country in CountryResponse this gives Field("country", &CountryResponse::country), so
// renaming a member also changes its JSON key. The leading :: keeps the lookup independent of the
// record's own namespace.
#define TORVAN_JSON_FIELD(T, x) ::Torvan::Field(#x, &T::x)

// Declares the record's fields (key = member name) in declaration order.
#define TORVAN_RECORD(Type, ...)                                                            \
    static auto Fields() {                                                                  \
        return std::make_tuple(TORVAN_JSON_FOR_EACH(TORVAN_JSON_FIELD, Type, __VA_ARGS__)); \
    }

// The same for a record that adds fields to a base record: the base's fields come first.
#define TORVAN_RECORD_DERIVED(Type, Base, ...)                                                              \
    static auto Fields() {                                                                                  \
        return std::tuple_cat(Base::Fields(),                                                               \
                              std::make_tuple(TORVAN_JSON_FOR_EACH(TORVAN_JSON_FIELD, Type, __VA_ARGS__))); \
    }

// A derived record that adds no fields of its own.
#define TORVAN_RECORD_SAME_AS(Base) \
    static auto Fields() {          \
        return Base::Fields();      \
    }
