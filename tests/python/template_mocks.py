"""Host objects and callables shared by the template differential tests.

The same Python objects are handed to Python's Jinja2 and to the engine
(which sees them through its host-object proxy), so any difference in the
output comes from the template engines alone.
"""
import enum
import json
import re
import zlib

import jinja2


def show(value):
    """Text of a value as a mock callable reports it; an undefined value and
    None read the same, since the engine hands undefined to host callables as None."""
    if value is None or isinstance(value, jinja2.Undefined):
        return "~"
    if isinstance(value, tuple):
        value = list(value)
    if isinstance(value, list):
        return "[" + ", ".join(show(v) for v in value) + "]"
    return str(value)


class CteTypeEnum(enum.Enum):
    STANDARD = "STANDARD"
    AGGREGATE = "AGGREGATE"


class LanguageEnum(str, enum.Enum):
    CORVEX = "CORVEX"
    SQL = "SQL"
    DUCKDB = "DUCKDB"
    TRINO = "TRINO"
    BIGQUERY = "BIGQUERY"
    DATAFUSION = "DATAFUSION"
    SNOWFLAKE = "SNOWFLAKE"
    DATAFUSION_ARROW = "DATAFUSION_ARROW"
    QUERYPLAN = "QUERYPLAN"


class TypeObj:
    def __init__(self, name, fields=None):
        self.name = name
        self.fields = fields

    def __str__(self):
        return self.name

    def serialize(self, language=None):
        return self.name + ("@" + language.name if isinstance(language, enum.Enum) else "")

    def get_array_inner_type(self):
        return TypeObj("ROW", [Field("A", TypeObj("INT")), Field("b_Col", TypeObj("VARCHAR"))])

    def get_row_inner_type(self):
        return self.fields or [Field("X", TypeObj("DOUBLE"))]

    def is_array(self):
        return self.name.startswith("ARRAY")


class Field:
    def __init__(self, name, field_type):
        self.name = name
        self.field_type = field_type


class Thing:
    """A permissive engine object: any attribute exists; methods return more
    objects or plain values derived from the name, so that real SQL templates
    render without a full data model."""

    def __init__(self, name):
        self.name = name
        self.value = name
        self.scale = 2
        self.width = 10

    def __str__(self):
        return "T:" + self.name

    def __repr__(self):
        return "Thing(" + self.name + ")"

    def _flag(self, what):
        return zlib.crc32((self.name + what).encode()) % 2 == 0

    def __getattr__(self, attr):
        if attr.startswith("__"):
            raise AttributeError(attr)
        if attr.startswith("is_"):
            return lambda *a, **k: self._flag(attr)
        if attr in ("get_inner_exprs", "get_value", "get_inner_values"):
            return lambda *a, **k: [Thing(self.name + "0"), Thing(self.name + "1")]
        if attr in ("get_array_inner_type", "get_type"):
            return lambda *a, **k: TypeObj("ARRAY<ROW>")
        if attr == "get_row_inner_type":
            return lambda *a, **k: [Field("A", TypeObj("INT")), Field("b", TypeObj("VARCHAR"))]
        if attr == "items":
            return lambda *a, **k: [("k1", Thing("v1")), ("k2", Thing("v2"))]
        if attr.startswith("get_"):
            return lambda *a, **k: self.name + "." + attr
        return Thing(self.name + "." + attr)


def jexpr(*args, **kwargs):
    parts = [show(a) for a in args] + [k + "=" + show(v) for k, v in sorted(kwargs.items())]
    return "J(" + ", ".join(parts) + ")"


def wi(name, **kwargs):
    return '"' + show(name) + '"' + ("#" if kwargs.get("hashed") else "")


def p(name, *args, **kwargs):
    return Thing(show(name))


def gto(x, *args, **kwargs):
    return TypeObj("ARRAY<" + show(x) + ">")


def ne(x, *args, **kwargs):
    return x is not None and not isinstance(x, jinja2.Undefined) and show(x) != ""


def deduplicate(items):
    out = []
    for i in items or []:
        if i not in out:
            out.append(i)
    return out


def apply(fn, *args, **kwargs):
    return fn(*args, **kwargs)


def python_get_data_type_string(type_, language):
    language = LanguageEnum(language).value
    tables = {
        "DUCKDB": {"INT": "INTEGER"},
        "BIGQUERY": {"TINYINT": "INT8", "SMALLINT": "INT16", "INT": "INT32", "BIGINT": "INT64",
                     "FLOAT": "FLOAT32", "DOUBLE": "FLOAT64", "DECIMAL": "NUMERIC", "VARCHAR": "STRING"},
        "DATAFUSION_ARROW": {"TINYINT": "Int8", "SMALLINT": "Int16", "INT": "Int32", "BIGINT": "Int64",
                             "FLOAT": "Float32", "DOUBLE": "Float64", "VARCHAR": "Utf8"},
    }
    return tables.get(language, {}).get(type_, type_)


def python_remove_quotes(s):
    if s and s[0] in "'`\"" and s[-1] == s[0]:
        inner = s[1:-1]
        return inner if s[0] == "'" else inner.replace("'", "''")
    return s


def reference_environment():
    """Python's Jinja2 with the settings and globals of the engine's environment."""
    env = jinja2.Environment(loader=jinja2.BaseLoader(), auto_reload=False)
    env.globals.update(zip=zip, abs=abs, get_data_type_string=python_get_data_type_string,
                       remove_quotes=python_remove_quotes)
    return env


def sql_context():
    """Names the SQL writers' templates read, with mock values."""
    return {
        "jexpr": jexpr, "p": p, "wi": wi, "iwi": wi, "ne": ne, "gt": gto, "gto": gto, "gie": lambda x, *a, **k: [x, x],
        "deduplicate": deduplicate, "CARDINALITY": lambda: "CARDINALITY", "pprint": show,
        "generate_sql_uniform": jexpr, "generate_sql_normal": jexpr, "hash01": jexpr, "display_literal_token": jexpr,
        "sql_comment_text": lambda text: show(text).replace("*/", "* /").replace("/*", "/ *"),
        "layer": 3, "last_layer": 2, "cte_prefix": "CTE_ab12", "language": LanguageEnum.DUCKDB,
        "LanguageEnum": LanguageEnum, "CteTypeEnum": CteTypeEnum, "identifier": "feat_a",
        "local_features": Thing("lf"), "features_non_affected": ["k1", "k2"], "features_key": ["key1"],
        "features_any_value": ["any1"], "features_external": ["ext1"], "feature_final": "ff",
        "feature_base_name": "base", "final_feature_name": "final", "feature_name": "fname",
        "cte_source_name": "CTE_SRC", "query_attributes": Thing("qa"), "node": Thing("node"),
        "fields": [Field("A", "INT"), Field("Bc", "DOUBLE")], "field": Field("F", "INT"),
        "value_to_display": "v'1", "element_type": "INT", "base": "TIMESTAMP",
        "step_value": "1", "start_calc": "S", "end_calc": "E", "length_calc": "L", "start_pos": "SP",
        "arrays_info": [{"name": "a1", "alias": "x"}, {"name": "a2", "alias": "y"}],
        "ACTIVITY_BITS_MAX_DAYS": 64, "col": "c1", "ob": Thing("ob"), "stage": 1,
        "indent": lambda text, n=1: "\n".join("    " * n + line for line in show(text).split("\n")),
        "alias": "al", "value": 5, "where_for_this_layer": "1 = 1", "offset_days": 7, "number": 3,
        "years": 1, "months": 2, "days": 0, "hours": 0, "minutes": 5, "total_seconds": 1.5,
        "field_names": ["f1", "f2"], "items": [1, "two", 3.5], "data_type": "INT", "object_name": "obj",
        "final_query": "SELECT 1", "external_sql": "SELECT 2", "features_non_affected_exprs": ["e1"],
        "fields_aggregate": ["e2", "e1"], "feature_final_expr": "e3", "list_of_fields_base": [Field("A", "INT")],
        "list_of_fields_final": [Field("Z", "INT")], "hashing_key": "hk", "reference": "ref",
        "features_non_affected_filtered": ["k1"], "feature_input_names_in_group": ["i1", "i2"],
        "nodes": Thing("nodes"), "where_for_this_layer": Thing("where"), "is_node_displayed": lambda *a: True,
        "query_plan": [Thing("stage0"), Thing("stage1")], "layer_for_feature_min": {"nodes0": 3, "nodes1": 2},
        "intermediary_array": "intermediary_array", "local_features_specific": Thing("lfs"),
        "internal_query_attributes": Thing("iqa"), "param_from": Thing("param_from"), "gie_func": lambda x: [x],
        "jexpr_recursive": jexpr, "check_explicit_node": False, "force_display_recursively": True,
        "forced_explicit_nodes": [], "field_identifier": False, "identifier_wrapper": wi,
        "fields_base_fields": Thing("fbf"), "fields_base_features": Thing("fbfe"), "array_info": Thing("ai"),
        "cte_source_transform": "CTE_SOURCE_final", "packed_array": "ARRAY_SLICE(a, 1, 9)", "any_value": "ANY_VALUE",
        "feature_from": "arr.x",
    }


# ---- The function library's render fixture, twinned ----------------------
#
# The same JSON case description that the engine's render fixture reads
# (src/components/translator/functions/testing/render_fixture.h) builds here
# a render context for Python's Jinja2 over the engine's own expression and
# type objects, so that a library template renders in both template engines
# with the same values and the texts can be compared byte for byte.

_LINE_TERMINATOR = re.compile("\r\n|[\n\r\v\f\x1c\x1d\x1e\x85\u2028\u2029]")


def sql_comment_text(text):
    """Text safe inside an SQL comment: line terminators become blanks and a
    blank separates the characters of every "/*" and "*/"."""
    if not isinstance(text, str):
        raise TypeError("sql_comment_text(text) takes texts")
    out = []
    for c in _LINE_TERMINATOR.sub(" ", text):
        if out and out[-1] + c in ("/*", "*/"):
            out.append(" ")
        out.append(c)
    return "".join(out)


def library_globals(engine):
    """The function library's template globals, as Python callables."""
    utils = engine.components.translator.utils
    exceptions = engine.shared.exceptions

    def sql_string(text, language):
        if not isinstance(text, str):
            raise TypeError("sql_string(text, language) takes texts")
        return utils.sql_literal_string(text, language)

    def user_error(code, message):
        raise exceptions.UserException(code, message)

    def sql_table(name, language):
        # The twin covers the plain names of the cases: written as they are,
        # BigQuery's in one pair of backticks. Names that need quoting are
        # the engine's own tests' business.
        parts = name.replace(":", ".").split(".")
        if not all(re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", part) for part in parts):
            raise NotImplementedError(f"sql_table twin: {name!r} is not a plain name")
        joined = ".".join(parts)
        return f"`{joined}`" if str(language).upper().endswith("BIGQUERY") else joined

    return {"sql_string": sql_string, "sql_table": sql_table, "sql_comment_text": sql_comment_text, "user_error": user_error,
            "date_unit": engine.components.translator.functions.shared.date_unit,
            "regex_first_replacement": regex_first_replacement,
            "regex_pattern_has_back_reference": regex_pattern_has_back_reference,
            "regex_one_group": regex_one_group,
            "ACTIVITY_BITS_MAX_DAYS": 56,
            "DEPENDENCIES_AS_MAP": "DEPENDENCIES::JSON::MAP(VARCHAR, INTEGER)",
            "GET_DEPENDENCIES_OF": dependencies_of_twin(engine),
            **sampling_builders(engine)}


def dependencies_of_twin(engine):
    """GET_DEPENDENCIES_OF: the registry's dependency map of a feature named by
    an SQL literal, as json.dumps writes it, single quotes doubled."""
    features = engine.components.registry.features
    classes = engine.datamodel.expr_and_features.classes
    exceptions = engine.shared.exceptions

    def get_dependencies_of(feature_ref):
        name = python_remove_quotes(feature_ref)
        dependencies = features.get_feature(name, classes.LocalFeatures()).dependencies
        if dependencies is None:
            raise exceptions.UserException(
                "FEATURE-HAS-NO-DEPENDENCIES", f"Feature {name} has no dependencies. Please check the feature definition.")
        return json.dumps(dict(dependencies)).replace("'", "''")
    return get_dependencies_of


_HASH01_TEXTS = {
    "DUCKDB": "CAST(CAST(('0x' || substring(MD5({{ hashing_key }}), 1, 15)) AS BIGINT) AS DOUBLE) / POW(2, 60)",
    "TRINO": "CAST(CAST(FROM_BASE(SUBSTRING(CAST(TO_HEX(MD5(CAST({{ hashing_key }} AS VARBINARY))) AS VARCHAR), 1, 15), 16) "
             "AS BIGINT) AS DOUBLE) / POW(2, 60)",
    "BIGQUERY": "CAST(CAST(CONCAT('0x', SUBSTR(TO_HEX(MD5({{ hashing_key }})), 1, 15)) AS INT64) AS FLOAT64) / POW(2, 60)",
    "DATAFUSION": "hash01({{ hashing_key }})",
}
_NORMAL_TEXT = "\n".join([
    "(GREATEST({{ lower }}, LEAST({{ upper }},",
    "{{ mean }} + (",
    "{{ stdev }}",
    "* SQRT(-2 * LN({{ generate_sql_uniform(language, hashing_key_X, 0, 1) }}))",
    "* SIN(2 * PI() * {{ generate_sql_uniform(language, hashing_key_Y, 0, 1) }})",
    ")",
    ")))",
])


def sampling_builders(engine):
    """hash01, generate_sql_uniform and generate_sql_normal, rendering their
    texts in Python's Jinja2."""
    env = jinja2.Environment(loader=jinja2.BaseLoader(), auto_reload=False)
    exceptions = engine.shared.exceptions

    def hash01(language, hashing_key):
        text = _HASH01_TEXTS.get(getattr(language, "name", None))
        if text is None:
            raise exceptions.ApplicationException("HASH01-LANGUAGE-NON-SUPPORTED", f"Unsupported language: {language}")
        return env.from_string(text).render(hashing_key=hashing_key)

    def generate_sql_uniform(language, hashing_key, lower, upper):
        template = env.from_string("({{ lower }} + ({{ upper }} - {{ lower }}) * {{ num_0_1 }})")
        return template.render(num_0_1=hash01(language, hashing_key), lower=lower, upper=upper)

    def generate_sql_normal(language, hashing_key, mean, stdev, lower, upper):
        return env.from_string(_NORMAL_TEXT).render(
            language=language, hashing_key_X="CONCAT('X_', " + hashing_key + ")",
            hashing_key_Y="CONCAT('Y_', " + hashing_key + ")", generate_sql_uniform=generate_sql_uniform,
            mean=mean, stdev=stdev, lower=lower, upper=upper)

    return {"generate_sql_uniform": generate_sql_uniform, "generate_sql_normal": generate_sql_normal, "hash01": hash01}


class FixtureRegistry:
    """The registry store a case describes ("registry": name -> dependency
    map or null), as a host store the engine's lookup calls."""

    def __init__(self, engine, description):
        classes = engine.datamodel.expr_and_features.classes
        self.features = {name: classes.Feature(name=name, function="INPUT", dependencies=deps)
                         for name, deps in description.items()}

    def get_feature(self, name):
        return self.features.get(name)

    def is_feature(self, name):
        return name in self.features


def regex_first_replacement(text, language):
    """Mirror of the regexp module's global: the REGEX_REPLACE_FIRST
    replacement for the pattern '^(?s:(.*?))(' || p || ')', or None."""
    name = getattr(language, "value", language)
    trino = name == "TRINO"
    if not trino and name != "BIGQUERY":
        return None
    out = "$1" if trino else "\\1"
    after_reference = True
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text):
                return None
            i += 1
            nxt = text[i]
            if nxt.isascii() and nxt.isdigit():
                group = 2 if nxt == "0" else int(nxt) + 2
                if not trino and group > 9:
                    return None
                out += ("$" if trino else "\\") + str(group)
                after_reference = True
                i += 1
                continue
            if nxt != "\\":
                return None
        if trino and after_reference and c.isascii() and c.isdigit():
            return None
        if c == "\\" or (trino and c == "$"):
            out += "\\"
        out += c
        after_reference = False
        i += 1
    return out


def regex_pattern_has_back_reference(pattern):
    i = 0
    while i + 1 < len(pattern):
        if pattern[i] == "\\":
            if "1" <= pattern[i + 1] <= "9":
                return True
            i += 1
        i += 1
    return False


def regex_one_group(pattern, group):
    """Mirror of the regexp module's global: `pattern` with group `group`
    alone capturing (group 0: none, the whole pattern wrapped in one), or
    None."""
    if group < 0 or regex_pattern_has_back_reference(pattern):
        return None
    out, seen, i, n = [], 0, 0, len(pattern)
    while i < n:
        c = pattern[i]
        if c == "\\":
            if i + 1 >= n:
                return None
            if pattern[i + 1] == "Q":
                end = pattern.find("\\E", i + 2)
                stop = n if end < 0 else end + 2
                out.append(pattern[i:stop])
                i = stop
                continue
            out.append(pattern[i:i + 2])
            i += 2
            continue
        if c == "[":
            j = i + 1
            if j < n and pattern[j] == "^":
                j += 1
            if j < n and pattern[j] == "]":
                j += 1
            while j < n and pattern[j] != "]":
                if pattern[j] == "\\":
                    j += 1
                elif pattern[j] == "[" and j + 1 < n and pattern[j + 1] == ":":
                    close = pattern.find(":]", j + 2)
                    if close < 0:
                        return None
                    j = close + 1
                j += 1
            if j >= n:
                return None
            out.append(pattern[i:j + 1])
            i = j + 1
            continue
        if c != "(":
            out.append(c)
            i += 1
            continue
        head = 1
        capturing = not (i + 1 < n and pattern[i + 1] == "?")
        if not capturing:
            if pattern.startswith("?P<", i + 1):
                name_at = i + 4
            elif pattern.startswith("?<", i + 1) and i + 3 < n and pattern[i + 3] not in "=!":
                name_at = i + 3
            else:
                name_at = -1
            if name_at >= 0:
                close = pattern.find(">", name_at)
                if close < 0:
                    return None
                capturing = True
                head = close + 1 - i
        if not capturing:
            out.append(c)
            i += 1
            continue
        seen += 1
        out.append(pattern[i:i + head] if seen == group else "(?:")
        i += head
    if group > seen:
        return None
    text = "".join(out)
    return "(" + text + ")" if group == 0 else text


class FixtureRefusal(Exception):
    """A call of the fixture context that the SQL writer refuses."""

    def __init__(self, code, message):
        super().__init__(code, message)
        self.code = code
        self.message = message


class FixtureCaseTwin:
    def __init__(self, engine, description):
        self.engine = engine
        classes = engine.datamodel.expr_and_features.classes
        self._classes = classes
        self._deserialize = engine.datamodel.types.Type.deserialize_type
        self.description = description
        self.identifier = description.get("identifier", "result")
        self.identifier_type = self._type(description.get("identifier_type"))
        self._sql = {}
        self.args = {name: self._node(node) for name, node in description.get("args", {}).items()}
        self.local_types = {n: self._type(t) for n, t in description.get("local_features", {}).items()}
        self.local_features = classes.LocalFeatures() if hasattr(classes, "LocalFeatures") else None

    def _type(self, text):
        if text is None:
            return None
        t = self._deserialize(text)
        return self._mark_scd(t) if self.description.get("scd") else t

    def _mark_scd(self, t):
        """As the engine's fixture: arrays of rows holding a field time_update
        are SCD types (the type text has no SCD form)."""
        types = self.engine.datamodel.types.Type
        if t.is_array():
            element = self._mark_scd(t.get_array_inner_type())
            scd = t.is_scd() or (element.is_row() and any(f.name == "time_update" for f in element.get_row_inner_type()))
            return types.ArrayType(element_type=element, scd=scd)
        if t.is_row():
            return types.RowType(fields=[types.RowField(name=f.name, field_type=self._mark_scd(f.field_type))
                                         for f in t.get_row_inner_type()])
        return t

    def _node(self, d):
        kind, c = d["kind"], self._classes
        t = self._type(d.get("type"))
        if kind == "literal":
            node = c.LiteralExpr(value=d.get("value"), type=t)
        elif kind == "identifier":
            node = c.IdentifierExpr(value=d["name"], type=t)
        elif kind in ("array", "row"):
            elements = [self._node(e) for e in d.get("elements", [])]
            node = (c.ArrayExpr if kind == "array" else c.RowExpr)(value=elements, type=t)
        else:
            node = c.EmptyExpr(type=t)
        self._sql[id(node)] = (node, d.get("sql"))
        return node

    def _sql_of(self, node, language):
        kept = self._sql.get(id(node))
        sql = kept[1] if kept and kept[0] is node else None
        if isinstance(sql, str):
            return sql
        if isinstance(sql, dict):
            if language.value in sql:
                return sql[language.value]
            if "SQL" in sql:
                return sql["SQL"]
        utils = self.engine.components.translator.utils
        if node.is_identifier():
            return utils.wi_sql_factory(language)(node.value)
        if node.is_literal():
            v = node.value
            if v is None:
                return "NULL"
            if isinstance(v, bool):
                return "TRUE" if v else "FALSE"
            if isinstance(v, str):
                return utils.sql_literal_string(v, language)
            return str(v)
        if node.is_empty():
            return ""
        return "ARRAY[" + ",".join(self._sql_of(e, language) for e in node.get_inner_exprs(None)) + "]"

    def _type_of(self, x):
        if isinstance(x, str):
            found = self.local_types.get(x, self.identifier_type if x == self.identifier else None)
            if found is None:
                raise FixtureRefusal("FEATURE-NOT-IN-LOCAL-FEATURES", x)
            return found
        if not isinstance(x, self._classes.Expr) or not (x.is_literal() or x.is_identifier() or x.is_array() or x.is_row()):
            raise FixtureRefusal("NODE-NOT-LITERAL-OR-IDENTIFIER", repr(x))
        if x.type is None and x.is_identifier():
            return self._type_of(x.value)
        return x.type

    @staticmethod
    def _given(node):
        return node is not None and not (node.type is not None and node.type.is_empty()) and not node.is_empty()

    def context(self, language):
        """The sixteen names of the render context for `language` (an engine
        LanguageEnum member; QUERYPLAN renders as TRINO)."""
        enums = self.engine.shared.enums
        if language == enums.LanguageEnum.QUERYPLAN:
            language = enums.LanguageEnum.TRINO

        def jexpr(node, *args, **kwargs):
            if isinstance(node, list):
                raise FixtureRefusal("JEXPR-SHOULD-NOT-BE-A-LIST", repr(node))
            if not isinstance(node, self._classes.Expr):
                raise FixtureRefusal("JEXPR-MUST-BE-AN-EXPR", repr(node))
            if node.is_row():
                raise FixtureRefusal("JEXPR-SHOULD-NOT-BE-ROW", repr(node))
            return self._sql_of(node, language)

        def type_getter(target, as_object):
            def get(x, include_parameters=True, *args, **kwargs):
                t = self._type_of(x)
                return t if as_object else t.serialize(target, include_parameters=bool(include_parameters))
            return get

        def p(name, *args, **kwargs):
            if name not in self.args:
                raise FixtureRefusal("PARAM-NOT-FOUND", "get_feature_param: param_name=" + repr(name))
            return self.args[name]

        def qtwh(query, reference, *args, **kwargs):
            if query is not None:
                raise FixtureRefusal("FIXTURE-NESTED-REQUEST", "The render fixture runs no nested request")
            if "query_sql" not in self.description:
                raise FixtureRefusal("REFERENCE-NOT-FOUND", str(reference))
            return self.description["query_sql"]

        return {
            "jexpr": jexpr,
            "try_jexpr": lambda node, *a, **k: "Some(" + jexpr(node) + ")" if self._given(node) else "None",
            "ne": lambda node, *a, **k: self._given(node),
            "p": p,
            "gt": type_getter(language, False),
            "gtf": type_getter(enums.LanguageEnum.CORVEX, False),
            "gto": type_getter(language, True),
            "gta": type_getter(enums.LanguageEnum.DATAFUSION_ARROW, False),
            "gie": lambda node, *a, **k: list(node.get_inner_exprs(self.local_features)) if isinstance(node, self._classes.Expr) else [],
            "wi": self.engine.components.translator.utils.wi_sql_factory(language),
            "qtwh": qtwh,
            "identifier": self.identifier,
            "local_features": self.local_features,
            "zip": zip,
            "language": language,
            "LanguageEnum": enums.LanguageEnum,
        }
