#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Validates each FILE as a CycloneDX 1.6 JSON BOM, as validate.js does but
with other code: Debian's python3-jsonschema, with format checking, against
the same 1.6 JSON schema, the files that CycloneDX's npm library ships
(node_modules, after npm ci here), whose $refs to the SPDX and JSF schemas
beside it are resolved from those files, never from the network.

  /usr/bin/python3 .ci/sbom/validate.py [--schemas DIR] FILE...

It says first which of the formats that the schemas use it checks, and how:
that depends on the Debian packages installed. Exit status: 0 all valid,
1 any invalid, 2 a usage error, a FILE unreadable or not JSON, or no schema.
"""

import argparse
import datetime
import importlib.metadata
import json
import os
import re
import sys
import urllib.parse

ME = os.path.basename(__file__)
HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY = os.path.join(HERE, "node_modules", "@cyclonedx", "cyclonedx-library")
SCHEMA = "bom-1.6.SNAPSHOT.schema.json"
SPEC_VERSION = "1.6"

# What jsonschema's own checkers look at, by the function that it registers.
HOW = {
    "is_email": "by jsonschema, which asks only that it hold an @",
    "is_iri_reference": "by jsonschema, with python3-rfc3987's parser",
    "is_uri": "by jsonschema, with python3-rfc3987's parser",
    "is_datetime": "by jsonschema, with rfc3339-validator",
    "is_date_time": "by this script: RFC 3339's form, and a real date and time",
}

RFC3339 = re.compile(r"\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})")


def is_date_time(instance):
    """RFC 3339's date-time, which Debian 12's jsonschema checks only with
    rfc3339-validator, a module Debian does not have."""
    if not isinstance(instance, str):
        return True
    if not RFC3339.fullmatch(instance):
        return False
    # The form is right; fromisoformat refuses a 30 February or an hour 25.
    datetime.datetime.fromisoformat(re.sub("[Zz]$", "+00:00", instance.upper()))
    return True


def pointer(path):
    return "/" + "/".join(str(p).replace("~", "~0").replace("/", "~1") for p in path)


def brief(value, limit=60):
    text = json.dumps(value, ensure_ascii=False)
    return text if len(text) <= limit else text[:limit - 3] + "..."


def message(error):
    """Where and why: for a failed oneOf or anyOf, the error below it that
    went deepest into the instance, the branch most nearly matched."""
    cause = error
    while cause.context:
        cause = max(cause.context, key=lambda e: len(e.absolute_path))
    # The SPDX licence enum is far too long to print whole.
    if cause.validator == "enum" and len(cause.validator_value) > 16:
        text = f"{brief(cause.instance)} is not one of the {len(cause.validator_value)} allowed values"
    else:
        text = cause.message if len(cause.message) <= 200 else cause.message[:197] + "..."
    if cause is not error:
        text += f" (so {pointer(error.absolute_path)} matches no schema of its {error.validator})"
    return f"{pointer(cause.absolute_path)}: {text}"


def document_errors(bom):
    """What CycloneDX 1.6 requires and no JSON schema can say: its
    specVersion, unique bom-refs, and references that resolve."""
    errors = []
    if bom.get("specVersion") != SPEC_VERSION:
        errors.append(f"/specVersion: must be {json.dumps(SPEC_VERSION)}, is {brief(bom.get('specVersion'))}")
    refs = {}

    def walk(node, where):
        if isinstance(node, dict):
            ref = node.get("bom-ref")
            if isinstance(ref, str):
                if ref in refs:
                    errors.append(f"{where}/bom-ref: duplicate bom-ref {json.dumps(ref)}, first at {refs[ref]}")
                else:
                    refs[ref] = f"{where}/bom-ref"
            for key, value in node.items():
                walk(value, f"{where}/{key}")
        elif isinstance(node, list):
            for i, value in enumerate(node):
                walk(value, f"{where}/{i}")

    walk(bom, "")
    for i, d in enumerate(bom.get("dependencies") or []):
        if not isinstance(d, dict):
            continue
        named = [("ref", d.get("ref"))] + [(f"{k}/{j}", r) for k in ("dependsOn", "provides")
                                           for j, r in enumerate(d.get(k) or [])]
        for where, ref in named:
            if isinstance(ref, str) and ref not in refs:
                errors.append(f"/dependencies/{i}/{where}: no bom-ref {json.dumps(ref)} in this BOM")
    return errors


def validator(schemas):
    import jsonschema

    def load(name):
        with open(os.path.join(schemas, name), encoding="utf-8") as f:
            return json.load(f)

    schema = load(SCHEMA)
    base = schema["$id"]
    store = {base: schema}
    siblings = []

    def refs(node):
        if isinstance(node, dict):
            ref = node.get("$ref")
            if isinstance(ref, str) and not ref.startswith("#"):
                yield ref.split("#")[0]
            for value in node.values():
                yield from refs(value)
        elif isinstance(node, list):
            for value in node:
                yield from refs(value)

    for name in sorted(set(refs(schema))):
        if "/" in name or ":" in name:
            raise SystemExit(f"{ME}: {SCHEMA} refers to {name}, which is not a file beside it")
        sibling = load(name)
        store[urllib.parse.urljoin(base, name)] = sibling
        if "$id" in sibling:
            store[sibling["$id"]] = sibling
        siblings.append(name)

    class LocalResolver(jsonschema.RefResolver):
        def resolve_remote(self, uri):
            raise jsonschema.RefResolutionError(f"{uri} is none of the schema files here, and no network is used")

    cls = jsonschema.validators.validator_for(schema)
    checker = getattr(cls, "FORMAT_CHECKER", None) or jsonschema.draft7_format_checker
    checker = jsonschema.FormatChecker(list(checker.checkers))
    if "date-time" not in checker.checkers:
        checker.checks("date-time", raises=ValueError)(is_date_time)
    used = sorted({f for document in store.values() for f in formats(document)})
    said = []
    for name in used:
        if name in checker.checkers:
            func = checker.checkers[name][0].__name__
            how = HOW.get(func, f"by jsonschema's {func}")
            if func == "is_uri" and "rfc3987" not in sys.modules:
                how = "by jsonschema, with rfc3986-validator"
            said.append(f"{name} ({how})")
        else:
            said.append(f"{name} (NOT checked: jsonschema has no checker of it here)")
    library = "?"
    package = os.path.join(schemas, "..", "..", "package.json")
    if os.path.isfile(package):
        with open(package, encoding="utf-8") as f:
            library = json.load(f).get("version", "?")
    print(f"{ME}: jsonschema {importlib.metadata.version('jsonschema')}, {cls.__name__}, against {SCHEMA} with "
          f"{', '.join(siblings)} (of @cyclonedx/cyclonedx-library {library}, in {schemas}); formats: "
          + "; ".join(said))
    resolver = LocalResolver.from_schema(schema, store=store)
    cls.check_schema(schema)
    return cls(schema, resolver=resolver, format_checker=checker)


def formats(node):
    if isinstance(node, dict):
        if isinstance(node.get("format"), str):
            yield node["format"]
        for value in node.values():
            yield from formats(value)
    elif isinstance(node, list):
        for value in node:
            yield from formats(value)


def main():
    parser = argparse.ArgumentParser(prog=ME, description="Validates each FILE as a CycloneDX 1.6 JSON BOM.")
    parser.add_argument("--schemas", default=os.path.join(LIBRARY, "res", "schema"),
                        help="the folder of the schema files (default: the npm library's)")
    parser.add_argument("files", metavar="FILE", nargs="+")
    args = parser.parse_args()
    try:
        import jsonschema  # noqa: F401
    except ImportError as e:
        print(f"{ME}: no jsonschema ({e}): apt-get install python3-jsonschema, and run this with /usr/bin/python3",
              file=sys.stderr)
        return 2
    if not os.path.isfile(os.path.join(args.schemas, SCHEMA)):
        print(f"{ME}: no {SCHEMA} in {args.schemas} (run \"npm ci\" in {HERE})", file=sys.stderr)
        return 2
    check = validator(args.schemas)

    status = 0
    for file in args.files:
        try:
            with open(file, encoding="utf-8") as f:
                bom = json.load(f)
        except OSError as e:
            print(f"{file}: cannot read: {e.strerror}")
            status = 2
            continue
        except ValueError as e:
            print(f"{file}: not JSON: {e}")
            status = 2
            continue
        errors = sorted(check.iter_errors(bom), key=lambda e: list(map(str, e.absolute_path)))
        lines = [message(e) for e in errors]
        if isinstance(bom, dict):
            lines += document_errors(bom)
        if lines:
            print(f"{file}: invalid:")
            for line in lines:
                print(f"  {line}")
            status = status or 1
        else:
            print(f"{file}: valid")
    return status


if __name__ == "__main__":
    sys.exit(main())
