// Type model: reading type texts, predicates, families, per-language
// writing (including hostile row field names) and CORVEX round trips.
#include <random>

#include "datamodel/types/definitions.h"
#include "datamodel/types/type.h"
#include "datamodel/types/type_parser.h"
#include "db/duckdb_connection.h"
#include "shared/enum_base.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::DataTypeEnum;
using tarnwick::shared::LanguageEnum;
using tarnwick::shared::Value;

namespace {

// The second name is upper case on purpose: the serialization tests expect it written as b.
TypePtr row_ab() { return row_of({row_field("a", scalar("BIGINT")), row_field("B", scalar("VARCHAR"))}); }

}  // namespace

TEST(TypeParser, ReadsEveryFormOfTheLanguage) {
  EXPECT_TRUE(deserialize_type("BIGINT")->equals(*scalar("BIGINT")));
  // Type names are read in either case, and the text after # becomes the entity, which equals
  // compares as well.
  EXPECT_TRUE(deserialize_type("bigint#USERS")->equals(*scalar("BIGINT", "USERS")));
  EXPECT_TRUE(deserialize_type("INT64")->equals(*scalar("BIGINT")));
  EXPECT_TRUE(deserialize_type("STRING")->equals(*scalar("VARCHAR")));
  EXPECT_TRUE(deserialize_type("ARRAY<BIGINT>")->equals(*array_of(scalar("BIGINT"))));
  EXPECT_TRUE(deserialize_type("LIST(BIGINT)")->equals(*array_of(scalar("BIGINT"))));
  // Each [] suffix wraps what stands before it, so two of them give an array of arrays.
  EXPECT_TRUE(deserialize_type("BIGINT[][]")->equals(*array_of(array_of(scalar("BIGINT")))));
  EXPECT_TRUE(deserialize_type("ROW<a BIGINT, b VARCHAR>")->equals(
      *row_of({row_field("a", scalar("BIGINT")), row_field("b", scalar("VARCHAR"))})));
  // A doubled quote inside a quoted field name stands for one quote, so the name read is we"ird.
  EXPECT_TRUE(deserialize_type("STRUCT(\"we\"\"ird\" DATE)")->equals(*row_of({row_field("we\"ird", scalar("DATE"))})));
  EXPECT_TRUE(deserialize_type("ROW<>")->equals(*row_of({})));
  EXPECT_TRUE(deserialize_type("DECIMAL(10,2)")->equals(*ScalarType::decimal(10, 2)));
  // An empty place after the comma means that no scale was given, which is kept apart from a scale
  // of 0.
  EXPECT_TRUE(deserialize_type("DECIMAL(10,)")->equals(*ScalarType::decimal(10, std::nullopt)));
  // The timestamp factory is given only precision and zone, so the entity is set afterwards. The
  // lambda returns the type by value, and that temporary lives until equals has finished.
  EXPECT_TRUE(deserialize_type("TIMESTAMP(3) WITH TIME ZONE#NS.EVENTS")->equals([] {
    auto t = ScalarType::timestamp(3, true);
    t->entity = "NS.EVENTS";
    return *t;
  }()));
  EXPECT_TRUE(deserialize_type("UNKNOWN")->is_unknown());
  EXPECT_TRUE(deserialize_type("EMPTY")->is_empty());
  EXPECT_TRUE(deserialize_type("INDEX(VARCHAR)")->is_index());
  EXPECT_TRUE(deserialize_type("TYPE")->is_type());
  // The family spelling without brackets is accepted as a type text too.
  EXPECT_TRUE(deserialize_type("ARRAYVARCHAR")->equals(*array_of(scalar("VARCHAR"))));
}

TEST(TypeParser, RefusesMalformedAndDeepTexts) {
  // Besides unclosed and incomplete forms, the list holds a width of twenty digits, which no
  // 64-bit integer can hold. It must end in the reader's own error, not in a number conversion
  // error.
  for (const char *bad : {"", "FOO", "ARRAY<BIGINT", "ROW<a>", "BIGINT extra", "DECIMAL(1,2", "\"unterminated",
                          "TIMESTAMP WITH TIME", "ROW<a BIGINT,>", "DECIMAL(99999999999999999999,1)"})
    EXPECT_EQ(error_code_of([&] { deserialize_type(bad); }), "TYPE-DESERIALIZATION-FAILED") << bad;
  // The text opens 100000 arrays and closes none. A reader that recursed for each level without a
  // limit could exhaust the stack before it noticed the missing end.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "ARRAY<";
  EXPECT_EQ(error_code_of([&] { deserialize_type(deep); }), "TYPE-DESERIALIZATION-FAILED");
}

TEST(TypeModel, PredicatesAndFamilies) {
  auto i = scalar("INT");
  EXPECT_TRUE(i->is_xxxint() && i->is_int() && i->is_numeric() && i->is_scalar() && i->is_scalar_extended());
  EXPECT_FALSE(i->is_decimal() || i->is_row() || i->is_array());
  EXPECT_EQ(i->get_family(), DataTypeEnum::INT);
  auto arr = array_of(scalar("VARCHAR"));
  EXPECT_EQ(arr->get_family(), DataTypeEnum::ARRAYVARCHAR);
  EXPECT_TRUE(arr->get_array_inner_type_scalar()->is_varchar());
  auto rows = array_of(row_ab());
  EXPECT_TRUE(rows->is_array_of_rows());
  EXPECT_FALSE(rows->is_scalar() || rows->is_row());
  EXPECT_EQ(rows->get_family(), DataTypeEnum::ARRAYROW);
  EXPECT_EQ(row_ab()->get_row_inner_type().size(), 2u);
  // Each leading ARRAY adds one array level around the family that remains, here GENERIC.
  EXPECT_TRUE(type_family_to_type("ARRAYARRAYGENERIC")->equals(*array_of(array_of(scalar("GENERIC")))));
  EXPECT_TRUE(type_family_to_type("SCD")->is_scd());
  EXPECT_EQ(type_family_to_type("VARCHAR")->str(), "VARCHAR");
  // A name of no family is refused with the name, as the member lookup does.
  EXPECT_THROW(type_family_to_type("VARCHARS"), tarnwick::shared::KeyError);
  EXPECT_THROW(type_family_to_type("ARRAYVARCHARS"), tarnwick::shared::KeyError);
  // A member gives the type its name gives (lists of lists, DECIMAL's
  // default width, SCD and the other special members included).
  const tarnwick::shared::EnumDescriptor &families = tarnwick::shared::enum_descriptor<DataTypeEnum>();
  // The cast from an index works only while the enum values run from 0 in the order of the
  // descriptor's member names. The repr is compared as well as equals, so a difference that shows
  // only in the printed form is also caught.
  for (size_t i = 0; i < families.size; ++i) {
    const TypePtr by_member = type_family_to_type(static_cast<DataTypeEnum>(i));
    const TypePtr by_name = type_family_to_type(families.members[i]);
    EXPECT_TRUE(by_member->equals(*by_name) && by_member->repr() == by_name->repr()) << families.members[i];
  }
  EXPECT_TRUE(scalar("FEATURE")->is_feature());
  EXPECT_FALSE(std::make_shared<UnknownType>()->is_xxxint());
}

TEST(TypeModel, EqualityIncludesEntityAndParameters) {
  EXPECT_FALSE(scalar("BIGINT", "USERS")->equals(*scalar("BIGINT")));
  EXPECT_TRUE(scalar("BIGINT", "USERS")->equals_ignoring_entity(*scalar("BIGINT")));
  EXPECT_FALSE(ScalarType::decimal(10, 2)->equals(*ScalarType::decimal(10, 3)));
  auto original = row_ab();
  // The fields are held by pointer, so a clone that copied only the pointers would share them.
  // Renaming a field through the copy and finding "a" still in the original proves that the fields
  // were cloned too.
  auto copy = original->clone();
  EXPECT_TRUE(copy->equals(*original));
  static_cast<RowType &>(*copy).fields[0]->name = "z";
  EXPECT_EQ(static_cast<RowType &>(*original).fields[0]->name, "a");
}

TEST(TypeNames, MappingsAndTemplateGlobal) {
  EXPECT_EQ(get_data_type_string("INT", "DUCKDB"), "INTEGER");
  EXPECT_EQ(get_data_type_string("BIGINT", "DUCKDB"), "BIGINT");
  EXPECT_EQ(get_data_type_string("DOUBLE", "TRINO"), "DOUBLE");
  EXPECT_EQ(get_data_type_string("DOUBLE", "BIGQUERY"), "FLOAT64");
  EXPECT_EQ(get_data_type_string("DECIMAL", "DATAFUSION_ARROW"), "DECIMAL");
  EXPECT_EQ(get_data_type_string("BOOLEAN", "BIGQUERY"), "BOOLEAN");
  // The language name is matched by exact case, so lower-case duckdb is an unknown key.
  EXPECT_THROW(get_data_type_string("INT", "duckdb"), tarnwick::shared::KeyError);
  // The templates form an ordered list, so a template added or moved to either end must be
  // reflected here.
  EXPECT_EQ(type_templates().size(), 17u);
  EXPECT_EQ(type_templates().front().first, "RowType");
  EXPECT_EQ(type_templates().back().first, "IndexType");
}

TEST(TypeSerialize, EveryLanguageWritesItsOwnForms) {
  struct Case {
    LanguageEnum language;
    const char *row;
    const char *array;
  };
  const Case cases[] = {
      {LanguageEnum::CORVEX, "ROW<a BIGINT, b VARCHAR>", "ARRAY<BIGINT>"},
      {LanguageEnum::SQL, "ROW<a BIGINT, b VARCHAR>", "ARRAY<BIGINT>"},
      {LanguageEnum::SNOWFLAKE, "ROW<a BIGINT, b VARCHAR>", "ARRAY<BIGINT>"},
      {LanguageEnum::QUERYPLAN, "ROW<a BIGINT, b VARCHAR>", "ARRAY<BIGINT>"},
      {LanguageEnum::DUCKDB, "ROW(\"a\" BIGINT, \"b\" VARCHAR)", "BIGINT[]"},
      {LanguageEnum::TRINO, "ROW(a BIGINT, b VARCHAR)", "ARRAY(BIGINT)"},
      {LanguageEnum::BIGQUERY, "STRUCT<a INT64, b STRING>", "ARRAY<INT64>"},
      {LanguageEnum::DATAFUSION, "STRUCT<a BIGINT, b VARCHAR>", "ARRAY<BIGINT>"},
      {LanguageEnum::DATAFUSION_ARROW, "Struct(a Int64, b Utf8)", "List(Int64)"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(row_ab()->serialize(c.language), c.row) << tarnwick::shared::enum_name(c.language);
    EXPECT_EQ(array_of(scalar("BIGINT"))->serialize(c.language), c.array) << tarnwick::shared::enum_name(c.language);
  }
}

TEST(TypeSerialize, ScalarsParametersEntitiesAndDepth) {
  EXPECT_EQ(scalar("INT")->serialize(LanguageEnum::DUCKDB), "INTEGER");
  EXPECT_EQ(scalar("TINYINT")->serialize(LanguageEnum::DUCKDB), "TINYINT");
  EXPECT_EQ(scalar("BIGINT", "USERS")->serialize(LanguageEnum::CORVEX), "BIGINT#USERS");
  // The entity tag belongs to the CORVEX form; Trino gets the bare type name.
  EXPECT_EQ(scalar("BIGINT", "USERS")->serialize(LanguageEnum::TRINO), "BIGINT");
  EXPECT_EQ(ScalarType::decimal(10, 2)->serialize(LanguageEnum::CORVEX), "DECIMAL(10,2)");
  EXPECT_EQ(ScalarType::decimal(10, 2)->serialize(LanguageEnum::BIGQUERY), "NUMERIC(10,2)");
  EXPECT_EQ(ScalarType::decimal(10, std::nullopt)->serialize(LanguageEnum::CORVEX), "DECIMAL(10,)");
  // Leaving out the parameters removes the brackets as well, not just the numbers.
  EXPECT_EQ(ScalarType::decimal(10, 2)->serialize(LanguageEnum::CORVEX, {.include_parameters = false}), "DECIMAL");
  EXPECT_EQ(ScalarType::timestamp(3, true)->serialize(LanguageEnum::TRINO), "TIMESTAMP(3) WITH TIME ZONE");
  EXPECT_EQ(ScalarType::timestamp(std::nullopt, false)->serialize(LanguageEnum::TRINO), "TIMESTAMP");
  EXPECT_EQ(row_of({row_field("UserId", scalar("BIGINT"))})->serialize(LanguageEnum::TRINO), "ROW(userid BIGINT)");
  EXPECT_EQ(array_of(row_of({row_field("a", scalar("BIGINT"))}))->serialize(LanguageEnum::TRINO), "ARRAY(ROW(a BIGINT))");
  // DuckDB writes an array as a suffix, so the brackets follow the whole row, whereas Trino wraps
  // the row in ARRAY( ).
  EXPECT_EQ(array_of(row_of({row_field("a", scalar("BIGINT"))}))->serialize(LanguageEnum::DUCKDB), "ROW(\"a\" BIGINT)[]");
  EXPECT_EQ(std::make_shared<IndexType>(scalar("VARCHAR"))->serialize(LanguageEnum::BIGQUERY), "INDEX(STRING)");
  // Null values render as nothing while the comma stays. The writer does not take this road for a
  // DECIMAL with neither width nor scale, which is written without brackets.
  EXPECT_EQ(render_type_template("DecimalType", {{"base", Value("DECIMAL")}, {"width", Value()}, {"scale", Value()}}), "DECIMAL(,)");
  EXPECT_EQ(row_of({})->serialize(LanguageEnum::DATAFUSION_ARROW), "Struct()");
  // A depth of 0 leaves just the word for the container, without its inner type.
  EXPECT_EQ(array_of(scalar("BIGINT"))->serialize(LanguageEnum::CORVEX, {.depth = 0}), "ARRAY");
  EXPECT_EQ(std::make_shared<EmptyType>()->serialize(LanguageEnum::CORVEX, {.depth = 0}), "EMPTY");
}

// The text read in place is serialize's, for the plain scalars it answers,
// in every language; anything with a parameter, an entity or an inner type
// is left to serialize.
TEST(TypeSerialize, PlainScalarTextIsTheWrittenText) {
  const std::vector<TypePtr> plain = {scalar("BIGINT"), scalar("INT"), scalar("VARCHAR"), scalar("DECIMAL"),
                                      ScalarType::timestamp(std::nullopt, false)};
  // The DECIMAL with no width and a scale of 0 belongs here because a scale of 0 is still a given
  // parameter. A time zone without a precision counts in the same way.
  const std::vector<TypePtr> written = {scalar("BIGINT", "USERS"), ScalarType::decimal(10, 2),
                                        ScalarType::decimal(std::nullopt, 0), ScalarType::timestamp(3, false),
                                        ScalarType::timestamp(std::nullopt, true), array_of(scalar("BIGINT")),
                                        row_ab(), std::make_shared<UnknownType>(), std::make_shared<EmptyType>()};
  for (LanguageEnum language : {LanguageEnum::CORVEX, LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY,
                                LanguageEnum::DATAFUSION, LanguageEnum::DATAFUSION_ARROW}) {
    for (const TypePtr &t : plain) {
      // A null pointer means that the type has no ready text and the caller must use serialize.
      // The assertion has to come before the dereference below.
      const std::string *text = t->plain_scalar_text(language);
      ASSERT_NE(text, nullptr) << t->repr();
      EXPECT_EQ(*text, t->serialize(language)) << t->repr();
    }
    for (const TypePtr &t : written) EXPECT_EQ(t->plain_scalar_text(language), nullptr) << t->repr();
  }
}

namespace {

// The type text as the type templates render it, node by node: what the
// writer must give without rendering them.
std::string rendered(const TypePtr &t, LanguageEnum language, const SerializeOptions &options, int depth_left) {
  // A row field may carry no type at all, as one in the list of the test below does; it is written
  // as None.
  if (!t) return "None";
  // A template named for the class and language together wins, and the plain class name is the
  // fallback for languages without a form of their own.
  auto key = [&](const std::string &cls) {
    std::string specific = cls + std::string(tarnwick::shared::enum_name(language));
    return find_type_template(specific) ? specific : cls;
  };
  auto opt = [](const std::optional<int64_t> &o) { return o ? Value(*o) : Value(); };
  // A negative depth means no limit and stays -1 all the way down. Otherwise each level uses up
  // one: with 1, an array of arrays of DOUBLE becomes ARRAY<ARRAY> in CORVEX, since the inner
  // array is reached with 0 left.
  const int inner = depth_left < 0 ? -1 : depth_left - 1;
  // These two come before the depth check because they keep their own names even at depth 0.
  // Placed after it, they would fall through to INDEX.
  if (t->is_unknown()) return "UNKNOWN";
  if (t->is_empty()) return "EMPTY";
  // Scalars are exempt from the cut since they have no inner type to hide. INDEX is the answer by
  // elimination, which holds only because unknown and empty types have already returned.
  if (depth_left == 0 && !t->is_scalar()) return t->is_array() ? "ARRAY" : t->is_row() ? "ROW" : "INDEX";
  if (const auto *s = dynamic_cast<const ScalarType *>(t.get())) {
    const std::string base = map_scalar_name(s->name, language);
    const bool corvex = language == LanguageEnum::CORVEX;
    const std::string entity = corvex && s->entity ? "#" + *s->entity : "";
    // One of the two numbers is enough to take this road. A DECIMAL with scale 4 alone and the
    // entity PRICES becomes DECIMAL(,4)#PRICES in CORVEX, with the tag after the closing bracket.
    if (options.include_parameters && s->name == "DECIMAL" && (s->width || s->scale))
      return render_type_template("DecimalType", {{"base", Value(base)}, {"width", opt(s->width)}, {"scale", opt(s->scale)}}) +
             entity;
    // A time zone alone leads here as well; testing only the precision would lose WITH TIME ZONE.
    if (options.include_parameters && s->name == "TIMESTAMP" && (s->precision || s->with_time_zone))
      return render_type_template("TimestampType", {{"base", Value(base)},
                                                    {"precision", opt(s->precision)},
                                                    {"with_time_zone", Value(s->with_time_zone)}}) +
             entity;
    // The CORVEX template adds the entity itself, so the tag built above must not be appended
    // here, or it would appear twice.
    if (corvex)
      return render_type_template("ScalarTypeCORVEX", {{"name", Value(base)}, {"entity", s->entity ? Value(*s->entity) : Value()}});
    return render_type_template("ScalarType", {{"name", Value(base)}});
  }
  if (const auto *a = dynamic_cast<const ArrayType *>(t.get()))
    return render_type_template(key("ArrayType"), {{"element_type", Value(rendered(a->element_type, language, options, inner))}});
  if (const auto *r = dynamic_cast<const RowType *>(t.get())) {
    // Field names are prepared for the language before rendering, so the template receives a name
    // that is already quoted where needed. Field types get the reduced depth, just as array
    // elements do.
    tarnwick::shared::ValueList fields;
    for (const auto &f : r->fields)
      fields.push_back(Value(tarnwick::shared::ValueMap{{"name", Value(row_field_name_for_template(f->name, language))},
                                                        {"field_type", Value(rendered(f->field_type, language, options, inner))}}));
    return render_type_template(key("RowType"), {{"fields", Value(std::move(fields))}});
  }
  // The cast is unchecked and relies on the order above: unknown, empty, scalar, array and row
  // types have all returned by now. A new kind of type needs its own branch before this line.
  const auto &i = static_cast<const IndexType &>(*t);
  return render_type_template(key("IndexType"), {{"key_type", Value(rendered(i.key_type, language, options, inner))}});
}

}  // namespace

TEST(TypeSerialize, WritesWhatTheTypeTemplatesRender) {
  auto stamp = ScalarType::timestamp(6, true);
  stamp->entity = "NS.EVENTS";
  auto decimal = ScalarType::decimal(std::nullopt, 4);
  decimal->entity = "PRICES";
  const std::vector<TypePtr> types = {
      scalar("BIGINT"), scalar("INT", "USERS"), scalar("VARCHAR"), ScalarType::decimal(12, 3), decimal,
      ScalarType::timestamp(std::nullopt, true), stamp, ScalarType::timestamp(std::nullopt, false),
      std::make_shared<UnknownType>(), std::make_shared<EmptyType>(), array_of(array_of(scalar("DOUBLE"))),
      row_of({}), row_of({row_field("Ärger Ωmega", stamp), row_field("q\"u`o\\te", nullptr), row_field("_x1", decimal)}),
      array_of(row_of({row_field("Inner", array_of(std::make_shared<IndexType>(scalar("DATE"))))})),
      // Plain ASCII names and the ones just outside them (a leading digit,
      // empty, a quote, a byte past ASCII) are written on different roads.
      row_of({row_field("FEATURE_OR_FIELD_AB12", scalar("BIGINT")), row_field("1st", scalar("BIGINT")),
              row_field("", scalar("BIGINT")), row_field("Say \"Hi\"", scalar("BIGINT")),
              row_field("caf\xC3\xA9", scalar("BIGINT"))}),
      std::make_shared<IndexType>(row_ab())};
  // Every type is compared in each language under four option sets. Depths 0 and 1 check the cut
  // at the outermost level and one level in, and the starting depth is passed on its own because
  // rendered counts it down while the options stay the same.
  for (LanguageEnum language : tarnwick::shared::enum_members<LanguageEnum>())
    for (const SerializeOptions options : {SerializeOptions{}, SerializeOptions{.include_parameters = false},
                                           SerializeOptions{.depth = 0}, SerializeOptions{.depth = 1}})
      for (const TypePtr &t : types)
        EXPECT_EQ(t->serialize(language, options), rendered(t, language, options, options.depth))
            << tarnwick::shared::enum_name(language) << " " << t->serialize(LanguageEnum::CORVEX);
}

TEST(TypeSerialize, HostileFieldNamesCannotChangeTheSql) {
  // The name tries to close its quote and add a second field. With each inner quote doubled, the
  // whole text stays one name, and VARCHAR remains the only type outside the quotes. BIGINT turns
  // lower case because it is part of the name.
  auto hostile = row_of({row_field("a\" BIGINT, \"b", scalar("VARCHAR"))});
  EXPECT_EQ(hostile->serialize(LanguageEnum::DUCKDB), "ROW(\"a\"\" bigint, \"\"b\" VARCHAR)");
  EXPECT_EQ(hostile->serialize(LanguageEnum::TRINO), "ROW(\"a\"\" bigint, \"\"b\" VARCHAR)");
  EXPECT_EQ(row_of({row_field("a` x", scalar("BIGINT"))})->serialize(LanguageEnum::BIGQUERY), "STRUCT<`a\\` x` INT64>");
  // DuckDB reads the cast's type back with exactly one field of that name.
  tarnwick::db::Connection db;
  // ROW('x') holds a single value, so the cast fits a type with one field.
  auto r = db.query("SELECT CAST(ROW('x') AS " + hostile->serialize(LanguageEnum::DUCKDB) + ") AS v");
  EXPECT_EQ(r.column_types[0], "STRUCT(a\" bigint, \"b VARCHAR)");  // DuckDB prints names unquoted
  // The CORVEX form reads back to the same (lower-cased) name.
  auto back = deserialize_type(hostile->serialize(LanguageEnum::CORVEX));
  // The comparison is with the lower-cased name, since the original spelling is lost once the type
  // has been written.
  EXPECT_EQ(back->get_row_inner_type()[0]->name, "a\" bigint, \"b");
}

TEST(TypeSerialize, CorvexFormRoundTripsOverAGeneratedCorpus) {
  // The seed is fixed, so one build generates the same types on each run and a failure can be
  // repeated. Some draws share an argument list, whose evaluation order C++ leaves open, so
  // another compiler may see a different corpus.
  std::mt19937 rng(7);
  const char *names[] = {"TINYINT", "SMALLINT", "INT", "BIGINT", "DOUBLE", "VARCHAR", "BOOLEAN", "DATE", "JSON", "INTERVAL"};
  // The generator calls itself, which a lambda held in auto could not do by name; std::function
  // supplies a declared type to refer to. It captures itself by reference, so it must not outlive
  // this scope.
  std::function<TypePtr(int)> gen = [&](int depth) -> TypePtr {
    // Cases 0 to 3 are scalars and the rest are containers. Below depth 3 only scalars can be
    // picked, which ends the recursion: containers occur at depths 0 to 3 and the deepest scalar
    // lies at 4.
    int pick = static_cast<int>(rng() % (depth > 3 ? 4 : 7));
    switch (pick) {
      case 0: return scalar(names[rng() % 10], rng() % 3 == 0 ? std::optional<std::string>("NS.ENTITY") : std::nullopt);
      // Width runs from 1 to 38 and scale from 0 to 9, each drawn without regard to the other.
      // DECIMAL(1,9) is therefore possible and must make the round trip like the rest.
      case 1: return ScalarType::decimal(static_cast<int64_t>(rng() % 38 + 1), static_cast<int64_t>(rng() % 10));
      case 2: {
        auto t = ScalarType::timestamp(rng() % 2 ? std::optional<int64_t>(rng() % 10) : std::nullopt, rng() % 2);
        if (rng() % 3 == 0) t->entity = "EVENTS";
        return t;
      }
      case 3: return scalar(names[rng() % 10]);
      case 4:
      case 5: return array_of(gen(depth + 1));
      default: {
        std::vector<RowFieldPtr> fields;
        // A row gets 0 to 3 fields, so the empty ROW<> is covered too.
        int n = static_cast<int>(rng() % 4);
        // The names are all lower case because the CORVEX text lower-cases them, and a capital
        // would make the type read back unequal. Even positions hold blanks and quotes to force
        // quoting, and the index keeps the names within a row distinct.
        for (int i = 0; i < n; ++i)
          fields.push_back(row_field(i % 2 ? "f" + std::to_string(i) : "odd name \"" + std::to_string(i) + "\"", gen(depth + 1)));
        return row_of(std::move(fields));
      }
    }
  };
  for (int i = 0; i < 300; ++i) {
    TypePtr t = gen(0);
    std::string text = t->serialize(LanguageEnum::CORVEX);
    TypePtr back = deserialize_type(text);
    // equals also compares entities and parameters, so a lost tag, precision or scale fails here
    // and not just a changed shape.
    EXPECT_TRUE(back->equals(*t)) << text << " read back as " << back->serialize(LanguageEnum::CORVEX);
  }
}

TEST(TypeParser, RandomTextEitherParsesOrFailsWithItsCode) {
  // Texts built from the characters of the type syntax: every one must be
  // read or refused with the parser's own error, never crash or hang, and
  // what is read must write itself back readably.
  std::mt19937 rng(11);
  const std::string alphabet = "ROWARYBIGNTDECMLV<>()[],#\" _.:0123456789ab";
  const char *words[] = {"ROW", "ARRAY", "BIGINT", "DECIMAL", "TIMESTAMP", " WITH TIME ZONE", "STRUCT", "LIST", "INDEX"};
  int parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Between 0 and 23 pieces are joined, so the empty text occurs as well. About a third of them
    // are whole words, as single characters alone would seldom spell a type.
    int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k)
      text += rng() % 3 == 0 ? std::string(words[rng() % 9]) : std::string(1, alphabet[rng() % alphabet.size()]);
    try {
      TypePtr t = deserialize_type(text);
      ++parsed;
      std::string written = t->serialize(LanguageEnum::CORVEX);  // field names come back lower-cased
      // The second writing is compared with the first, not with the random text, because reading
      // already normalizes: INT64 is read as BIGINT, so the input's spelling need not return.
      EXPECT_EQ(deserialize_type(written)->serialize(LanguageEnum::CORVEX), written) << text;
    } catch (const tarnwick::shared::UserException &e) {
      EXPECT_EQ(e.code(), "TYPE-DESERIALIZATION-FAILED") << text;
    }
  }
  // Without this check the test would also pass if the reader refused every text.
  EXPECT_GT(parsed, 0);
}
