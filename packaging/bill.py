# SPDX-License-Identifier: MIT
"""The bills of materials of a release's binary downloads, as
packaging/sbom.cmake writes them (CycloneDX 1.6 JSON): this project's one
validator of them.

  /usr/bin/python3 packaging/bill.py FILE...     each FILE valid, or why not

valid() holds a bill to CycloneDX 1.6's JSON schema (packaging/schemas/,
by Debian's python3-jsonschema), and to what no schema says: bom-refs
unique and resolving, purls canonical (ECMA-427) and of their component,
the NTIA minimum elements. true_to() holds it to its download, each fact
where it must be: the download, the files of packaging/contents for its
kind, atlag and its source, the .deb's Built-Using; packaging/check-build
calls both before a release is signed. docs/packaging.md ("The bills of
materials") says each in full. Exit status: 0 all valid, 1 any not.
"""

import datetime
import hashlib
import json
import os
import re
import sys
import urllib.parse

SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schemas")
SCHEMA = "bom-1.6.SNAPSHOT.schema.json"
PROGRAM = re.compile(r"^((usr/)?bin/)?atlag(\.exe)?$")
# hashlib's names of CycloneDX's algorithms: any that a bill gives is checked.
ALGORITHMS = {a: a.lower().replace("-", "_").replace("sha_", "sha")
              for a in "MD5 SHA-1 SHA-256 SHA-384 SHA-512 SHA3-256 SHA3-384 SHA3-512".split()}


def purl_part(text):
    """TEXT as a package URL's part in canonical form (ECMA-427): every byte
    percent-encoded but letters, digits, ".-_~" and the colon."""
    return urllib.parse.quote(text, safe=":")


def unique_keys(pairs):
    # Parsers differ on which of two equal keys wins: a bill with one is refused.
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError(f"the key {json.dumps(key)} twice in one object")
        seen[key] = value
    return seen


def load(data):
    """A bill's bytes as JSON, or ValueError."""
    bom = json.loads(data.decode("utf-8"), object_pairs_hook=unique_keys)
    if not isinstance(bom, dict):
        raise ValueError("not a JSON object")
    return bom


def walk(node, where="", under=None):
    """NODE and every value below it: where it is, and the key that holds it
    (("[]", KEY) for a member of the array that KEY holds)."""
    yield where, under, node
    items = node.items() if isinstance(node, dict) else enumerate(node) if isinstance(node, list) else ()
    for k, v in items:
        yield from walk(v, f"{where}/{k}", k if isinstance(node, dict) else ("[]", under))


def components(node, where=""):
    """Every component below NODE, wherever it is nested, with where it is."""
    return [(w, c) for w, k, c in walk(node, where) if k == ("[]", "components") and isinstance(c, dict)]


def inventory(bom):
    """What the bill says its subject is made of: metadata.component and the
    components, nested ones too, but not the tools that made it."""
    metadata = bom.get("metadata")
    subject = metadata.get("component") if isinstance(metadata, dict) else None
    found = [("/metadata/component", subject)] + components(subject, "/metadata/component") \
        if isinstance(subject, dict) else []
    return found + components({"components": bom.get("components")})


def bom_refs(bom, faults):
    """Every bom-ref in BOM, each once, and where it is."""
    refs = {}
    for where, _, node in walk(bom):
        ref = node.get("bom-ref") if isinstance(node, dict) else None
        if ref in refs:
            faults.append(f"{where}/bom-ref: {json.dumps(ref)} again, first at {refs[ref]}")
        elif isinstance(ref, str):
            refs[ref] = f"{where}/bom-ref"
    return refs


def is_date_time(instance):
    """RFC 3339's date-time, a real one: Debian 12's jsonschema checks it only
    with rfc3339-validator, which Debian has not."""
    if not isinstance(instance, str):
        return True
    if not re.fullmatch(r"\d{4}-\d\d-\d\d[Tt]\d\d:\d\d:\d\d(\.\d+)?([Zz]|[+-]\d\d:\d\d)", instance):
        return False
    datetime.datetime.fromisoformat(re.sub("[Zz]$", "+00:00", instance.upper()))  # a 30 February raises
    return True


def schema():
    """CycloneDX 1.6's validator, its $refs resolved from the files beside it, never from the network."""
    import jsonschema

    def read(name):
        with open(os.path.join(SCHEMAS, name), encoding="utf-8") as f:
            return json.load(f)

    top = read(SCHEMA)
    store = {top["$id"]: top}
    for name in ("spdx.SNAPSHOT.schema.json", "jsf-0.82.SNAPSHOT.schema.json"):
        store[urllib.parse.urljoin(top["$id"], name)] = read(name)
    cls = jsonschema.validators.validator_for(top)
    checker = jsonschema.FormatChecker()
    if "date-time" not in checker.checkers:
        checker.checks("date-time", raises=ValueError)(is_date_time)
    unchecked = {"date-time", "idn-email", "iri-reference", "uri"} - set(checker.checkers)
    if unchecked:  # python3-rfc3987 checks the IRIs and URIs
        print(f"bill.py: formats NOT checked, for want of their modules: {' '.join(sorted(unchecked))}",
              file=sys.stderr)
    resolver = jsonschema.RefResolver.from_schema(top, store=store)
    return cls(top, resolver=resolver, format_checker=checker)


def message(error):
    """Where and why: for a failed oneOf or anyOf, the error below it that
    went deepest into the bill, the branch most nearly matched."""
    cause = error
    while cause.context:
        cause = max(cause.context, key=lambda e: len(e.absolute_path))
    where = "/" + "/".join(str(p).replace("~", "~0").replace("/", "~1") for p in cause.absolute_path)
    if cause.validator == "enum" and len(cause.validator_value) > 16:  # the SPDX licences, too many to print
        return f"{where}: {json.dumps(cause.instance)[:60]} is not one of the {len(cause.validator_value)} allowed"
    return f"{where}: {cause.message[:200]}"


def purl_faults(where, c):
    """A purl that is not canonical as ECMA-427 writes it, or not of C's name and version."""
    purl = c["purl"]
    m = re.fullmatch(r"pkg:([a-z][a-z0-9.+-]*)/([^@?#]+)(?:@([^?#]+))?(?:\?([^#]+))?(?:#(.+))?", str(purl))
    if not m:
        return [f"{where}/purl: {json.dumps(purl)} is no package URL"]
    path, version, qualifiers = m.group(2).split("/"), m.group(3), m.group(4)
    parts = path + ([version] if version else []) + (m.group(5) or "").split("/") * bool(m.group(5))
    pairs = [q.partition("=") for q in qualifiers.split("&")] if qualifiers else []
    keys = [k for k, _, _ in pairs]
    faults = []
    if any(purl_part(urllib.parse.unquote(p)) != p for p in parts + [v for _, _, v in pairs]) \
            or keys != sorted(set(keys)) or any(not re.fullmatch(r"[a-z][a-z0-9.-]*", k) for k in keys):
        faults.append(f"{where}/purl: {json.dumps(purl)} is not canonical")
    if urllib.parse.unquote(path[-1]) != c.get("name"):
        faults.append(f"{where}/purl: {json.dumps(purl)} names another than {json.dumps(c.get('name'))}")
    if (urllib.parse.unquote(version) if version else None) != c.get("version"):
        faults.append(f"{where}/purl: {json.dumps(purl)} is of another version than {json.dumps(c.get('version'))}")
    return faults


def ntia_faults(bom):
    """The NTIA minimum elements that the bill lacks. A component that the
    operating system provides (of type operating-system, and those in it)
    has the user's own version, which the bill cannot give."""
    listed = inventory(bom)
    system = [id(p) for _, c in listed if c.get("type") == "operating-system"
              for p in [c] + [x for _, x in components(c)]]
    own = [(w, c) for w, c in listed if id(c) not in system]
    text = lambda v: isinstance(v, str) and v.strip() != ""  # noqa: E731
    entries = {d.get("ref"): d.get("dependsOn") or [] for d in bom.get("dependencies") or [] if isinstance(d, dict)}
    reached, todo = set(), [listed[0][1].get("bom-ref")] if listed else []
    while todo:
        ref = todo.pop()
        if isinstance(ref, str) and ref not in reached:
            reached.add(ref)
            todo.extend(entries.get(ref, []))
    metadata = bom.get("metadata") if isinstance(bom.get("metadata"), dict) else {}
    elements = [
        ("supplier name", listed, lambda c: isinstance(c.get("supplier"), dict) and text(c["supplier"].get("name"))),
        ("component name", listed, lambda c: text(c.get("name"))),
        ("version", own, lambda c: text(c.get("version"))),
        ("unique identifier", own, lambda c: any(k in c for k in ("purl", "cpe", "swid", "omniborId", "swhid"))
         or c.get("type") == "file"
         and any(isinstance(h, dict) and h.get("alg") == "SHA-256" for h in c.get("hashes") or [])),
        ("dependency relationship", listed, lambda c: c.get("bom-ref") in entries and c.get("bom-ref") in reached),
    ]
    faults = [f"NTIA {name}: missing at {w} ({json.dumps(c.get('name'))})"
              for name, cs, ok in elements for w, c in cs if not ok(c)]
    if not any(isinstance(a, dict) and text(a.get("name")) for a in metadata.get("authors") or []):
        faults.append("NTIA author of the SBOM data: missing at /metadata/authors")
    if not text(metadata.get("timestamp")):
        faults.append("NTIA timestamp: missing at /metadata/timestamp")
    return faults


def valid(bom, validator):
    """What keeps BOM from being a valid CycloneDX 1.6 bill with the NTIA minimum elements."""
    faults = [message(e) for e in sorted(validator.iter_errors(bom), key=lambda e: list(map(str, e.absolute_path)))]
    if bom.get("specVersion") != "1.6":
        faults.append(f"/specVersion: {json.dumps(bom.get('specVersion'))}, not \"1.6\"")
    refs = bom_refs(bom, faults)
    for i, d in enumerate(bom.get("dependencies") or []):
        named = [("ref", d.get("ref"))] + [(f"{k}/{j}", r) for k in ("dependsOn", "provides")
                                           for j, r in enumerate(d.get(k) or [])] if isinstance(d, dict) else []
        faults += [f"/dependencies/{i}/{w}: no bom-ref {json.dumps(r)}"
                   for w, r in named if isinstance(r, str) and r not in refs]
    subject = bom.get("metadata", {}).get("component") if isinstance(bom.get("metadata"), dict) else None
    everything = ([("/metadata/component", subject)] if isinstance(subject, dict) else []) + components(bom)
    faults += [f for w, c in everything if "purl" in c for f in purl_faults(w, c)]
    return faults + ntia_faults(bom)


def hash_faults(where, component, data):
    """The component's hashes are those of DATA: one SHA-256, and every other checked too."""
    hashes = component.get("hashes")
    if not isinstance(hashes, list) or not hashes:
        return [f"{where} has no hashes"]
    faults, sha256 = [], 0
    for h in hashes:
        alg = ALGORITHMS.get(h.get("alg")) if isinstance(h, dict) else None
        if alg is None:
            faults.append(f"{where} has a hash this cannot check: {json.dumps(h)}")
            continue
        sha256 += h["alg"] == "SHA-256"
        real = hashlib.new(alg, data).hexdigest()
        if h.get("content") != real:
            faults.append(f"{where} gives {h['alg']} {json.dumps(h.get('content'))}, but it has {real}")
    return faults + ([] if sha256 == 1 else [f"{where} gives {sha256} SHA-256 hashes, not one"])


def true_to(bom, download, download_data, files, listed, version, source_sha256, built_using=None):
    """What in BOM is untrue of the download named DOWNLOAD: its bytes
    DOWNLOAD_DATA, its FILES (each path as packaging/contents names it, and
    its bytes), LISTED those that packaging/contents gives its kind; the
    sha256 of the source tarball, and the glibc of the .deb's Built-Using."""
    subject = bom.get("metadata", {}).get("component") if isinstance(bom.get("metadata"), dict) else None
    if not isinstance(subject, dict) or subject.get("name") != download or subject.get("type") != "file":
        return [f"metadata.component is not the file {download}"]
    faults = hash_faults("metadata.component", subject, download_data)
    mine = inventory(bom)
    named = {}
    for where, c in [(w, c) for w, c in components(bom) if c.get("type") == "file"]:
        name = c.get("name")
        if not any(c is i for _, i in mine):
            faults.append(f"{where} is a file {json.dumps(name)} outside the bill's components")
        elif name not in listed or name not in files:
            faults.append(f"{where} is a file {json.dumps(name)}, which packaging/contents does not give {download}")
        elif name in named:
            faults.append(f"{where} is {name} again, first at {named[name]}")
        else:
            named[name] = where
            faults += hash_faults(f"the file {name}", c, files[name])
    faults += [f"no file component {p}" for p in listed if p not in named]

    atlags = [c for _, c in mine if c.get("name") == "atlag" and c.get("type") == "application"]
    program = next(p for p in listed if PROGRAM.match(p))
    if len(atlags) != 1:
        return faults + [f"{len(atlags)} application components named atlag, not one"]
    atlag = atlags[0]
    if atlag.get("version") != version or atlag.get("purl") != f"pkg:generic/atlag@{purl_part(version)}":
        faults.append(f"atlag is {json.dumps(atlag.get('version'))}, {json.dumps(atlag.get('purl'))}, "
                      f"not of {version}")
    faults += hash_faults("atlag", atlag, files[program])
    occurrences = (atlag.get("evidence") or {}).get("occurrences") or []
    if [o.get("location") for o in occurrences if isinstance(o, dict)] != [program]:
        faults.append(f"atlag is not found at {program} alone")
    sources = [r for r in atlag.get("externalReferences") or [] if r.get("type") == "source-distribution"]
    tarball = f"atlag-{version}.tar.gz"
    source = [(tarball, [{"alg": "SHA-256", "content": source_sha256}])]
    if source_sha256 and [(r.get("url"), r.get("hashes")) for r in sources] != source:
        faults.append(f"atlag's source is not {tarball}, SHA-256 {source_sha256}, alone")

    if built_using:  # the C library of the .deb's Built-Using, and no other
        purl = f"pkg:deb/debian/glibc@{purl_part(built_using)}?arch=source&distro=debian-12"
        libc = [c for _, c in mine if c.get("purl") == purl]
        if [(c.get("name"), c.get("version")) for c in libc] != [("glibc", built_using)]:
            faults.append(f"no one component glibc {built_using} with the purl {purl}, the Built-Using's")
        faults += [f"{w} names another glibc, {c['purl']}" for w, c in components(bom)
                   if str(c.get("purl")).startswith("pkg:deb/debian/glibc@") and c.get("purl") != purl]
    return faults


def main(files):
    validator, status = schema(), 0
    for path in files:
        try:
            with open(path, "rb") as f:
                faults = valid(load(f.read()), validator)
        except (OSError, ValueError, RecursionError) as e:
            faults = [f"not read: {e}"]
        print(f"{path}: " + ("invalid:\n  " + "\n  ".join(faults) if faults else
                             "valid: CycloneDX 1.6, its purls canonical, the NTIA minimum elements"))
        status = status or (1 if faults else 0)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) if sys.argv[1:] else "usage: /usr/bin/python3 packaging/bill.py FILE...")
