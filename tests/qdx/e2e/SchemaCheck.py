#!/usr/bin/env python3
"""Olvex_qdx's JSON documents against docs/json-schema.json.

SchemaCheck.py documents SCHEMA FOLDER
    Every document that the end-to-end tests kept in FOLDER (one file each)
    is UTF-8, gives schema_version first and follows the schema; each
    command of the schema has at least one document.

SchemaCheck.py guide SCHEMA GUIDE
    docs/json-output.md and the schema name the same members: each example
    of a command's section follows that command's definition (members
    elided with "..." aside), every member that the definition holds is
    named in the section, every kind of problem is listed there, and every
    member that the guide names is one of the schema's (but in the section
    on the changes from an earlier version).
"""

import json
import pathlib
import re
import sys

try:
    import jsonschema
except ImportError:
    sys.exit("SchemaCheck.py needs python3-jsonschema (apt-get install python3-jsonschema)")

Validator = jsonschema.Draft202012Validator


def load_schema(path):
    schema = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
    Validator.check_schema(schema)
    return schema


def commands(schema):
    """The commands whose documents the schema defines, from its oneOf."""
    found = []
    for branch in schema["oneOf"]:
        name = branch["$ref"].rsplit("/", 1)[1]
        assert name.endswith("_document"), name
        found.append(name[: -len("_document")])
    return found


def definition(schema, command):
    """The schema with the command's document as its root."""
    root = {key: value for key, value in schema.items() if key != "oneOf"}
    root["$ref"] = "#/$defs/" + command + "_document"
    return root


def where(error):
    return "/" + "/".join(str(part) for part in error.absolute_path)


def unique_members(pairs):
    members = {}
    for key, value in pairs:
        if key in members:
            raise ValueError("member %r twice" % key)
        members[key] = value
    return members


def check_documents(schema, folder):
    folder = pathlib.Path(folder)
    files = sorted(folder.glob("*.json")) if folder.is_dir() else []
    if not files:
        return ["no documents in %s: the end-to-end tests kept none" % folder]
    failures = []
    counts = {command: 0 for command in commands(schema)}
    whole = Validator(schema)
    for file in files:
        try:
            document = json.loads(file.read_bytes().decode("utf-8"), object_pairs_hook=unique_members)
        except (UnicodeDecodeError, ValueError) as error:
            failures.append("%s: not a JSON document in UTF-8: %s" % (file.name, error))
            continue
        if not isinstance(document, dict) or next(iter(document), None) != "schema_version":
            failures.append("%s: schema_version is not the first member" % file.name)
        command = document.get("command") if isinstance(document, dict) else None
        if command in counts:
            counts[command] += 1
            errors = list(Validator(definition(schema, command)).iter_errors(document))
        else:
            errors = list(whole.iter_errors(document))
        for error in sorted(errors, key=lambda e: list(map(str, e.absolute_path))):
            failures.append("%s: %s: %s" % (file.name, where(error), error.message))
    for command, count in counts.items():
        if count == 0:
            failures.append("no document of %s among those kept" % command)
    print("%d documents: %s" % (len(files), ", ".join("%s %d" % item for item in counts.items())))
    return failures


# ---- the guide ---------------------------------------------------------------


def resolve(schema, node):
    while isinstance(node, dict) and "$ref" in node and len(node) == 1:
        node = schema["$defs"][node["$ref"].rsplit("/", 1)[1]]
    return node


def walk(schema, node, seen=None):
    """Every subschema reachable from node, following references."""
    seen = set() if seen is None else seen
    if isinstance(node, dict):
        if "$ref" in node:
            name = node["$ref"].rsplit("/", 1)[1]
            if name not in seen:
                seen.add(name)
                yield from walk(schema, schema["$defs"][name], seen)
        yield node
        for key, value in node.items():
            if key == "not":
                continue
            if key == "properties":
                for sub in value.values():
                    yield from walk(schema, sub, seen)
            elif isinstance(value, (dict, list)) and key != "enum" and key != "const":
                yield from walk(schema, value, seen)
    elif isinstance(node, list):
        for item in node:
            yield from walk(schema, item, seen)


def member_names(schema, node):
    names = set()
    for sub in walk(schema, node):
        names.update(sub.get("properties", {}))
    return names


def string_values(schema, node):
    values = set()
    for sub in walk(schema, node):
        if isinstance(sub.get("const"), str):
            values.add(sub["const"])
        values.update(v for v in sub.get("enum", []) if isinstance(v, str))
    return values


def without_elisions(value):
    """The example with its members "..." (as key or as value) left out."""
    if isinstance(value, dict):
        return {k: without_elisions(v) for k, v in value.items() if k != "..." and v != "..."}
    if isinstance(value, list):
        return [without_elisions(v) for v in value]
    return value


def keys_of(value, into):
    if isinstance(value, dict):
        for k, v in value.items():
            into.add(k)
            keys_of(v, into)
    elif isinstance(value, list):
        for v in value:
            keys_of(v, into)


# An example leaves members out: "required" is not checked there, nor
# "not", which here only keeps members apart.
ExampleValidator = jsonschema.validators.extend(
    Validator, {"required": lambda *args: iter(()), "not": lambda *args: iter(())}
)

BACKTICKED = re.compile(r"`([^`\n]+)`")
MEMBER_LIKE = re.compile(r"^[a-z][a-z0-9_]*$")


def sections(text):
    """The guide's "## " sections: title -> body."""
    found = {}
    title = None
    for line in text.splitlines(keepends=True):
        if line.startswith("## "):
            title = line[3:].strip()
            found[title] = ""
        elif title is not None:
            found[title] += line
    return found


def examples(body):
    return re.findall(r"```json\n(.*?)```", body, re.S)


def check_guide(schema, guide_path):
    text = pathlib.Path(guide_path).read_text(encoding="utf-8")
    parts = sections(text)
    failures = []
    everything = member_names(schema, schema) | string_values(schema, schema)
    for command in commands(schema):
        body = parts.get(command)
        if body is None:
            failures.append("the guide has no section '## %s'" % command)
            continue
        root = definition(schema, command)
        named = set(BACKTICKED.findall(body))
        for fragment in list(named):
            named.update(re.findall(r'"([a-z0-9_]+)":', fragment))
        blocks = examples(body)
        if not blocks:
            failures.append("%s: the section has no example" % command)
        for number, block in enumerate(blocks, 1):
            try:
                example = json.loads(block)
            except ValueError as error:
                failures.append("%s: example %d is no JSON: %s" % (command, number, error))
                continue
            keys_of(example, named)
            for error in ExampleValidator(root).iter_errors(without_elisions(example)):
                failures.append("%s: example %d: %s: %s" % (command, number, where(error), error.message))
        document = schema["$defs"][command + "_document"]
        for member in sorted(member_names(schema, document) - named):
            failures.append("%s: the section does not name the member %s" % (command, member))
        problem = schema["$defs"].get(command + "_problem")
        if problem is not None:
            kinds = problem["properties"]["kind"]["enum"]
            for kind in kinds:
                if kind not in named:
                    failures.append("%s: the section does not list the kind %s" % (command, kind))
    # Whatever the guide shows as a member (a lower-case word in backticks)
    # is one of the schema's members or values, but in the section that
    # tells the names of an earlier version.
    current = "".join(body for title, body in parts.items() if not title.startswith("Changes from"))
    for word in sorted(set(BACKTICKED.findall(current))):
        if MEMBER_LIKE.match(word) and "_" in word and word not in everything:
            failures.append("the guide names %s, which the schema does not hold" % word)
    for block in examples(text):
        keys = set()
        try:
            keys_of(json.loads(block), keys)
        except ValueError:
            continue
        for key in sorted(keys - everything - {"..."}):
            failures.append("an example of the guide has the member %s, which the schema does not hold" % key)
    return failures


def main(argv):
    if len(argv) != 4 or argv[1] not in ("documents", "guide"):
        sys.exit(__doc__)
    schema = load_schema(argv[2])
    failures = check_documents(schema, argv[3]) if argv[1] == "documents" else check_guide(schema, argv[3])
    for failure in failures:
        print(failure)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("the schema holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
