// SPDX-License-Identifier: MIT
'use strict'

const fs = require('fs')
const path = require('path')

const USAGE = `usage: node ${path.basename(__filename)} FILE...
Validates each FILE as a CycloneDX 1.6 JSON BOM, whose every purl is canonical
(ECMA-427) and names its component, and which has the NTIA minimum elements.
Exit status: 0 all valid, 1 any invalid, 2 usage error or any FILE unreadable or not JSON.`

const SPEC_VERSION = '1.6'

function parseArgs (argv) {
  const files = []
  let options = true
  for (const a of argv) {
    if (options && a === '--') {
      options = false
    } else if (options && (a === '-h' || a === '--help')) {
      return { help: true }
    } else if (options && a.startsWith('-')) {
      return { error: `unknown option: ${a}` }
    } else {
      files.push(a)
    }
  }
  if (files.length === 0) return { error: 'no FILE given' }
  return { files }
}

function atPointer (doc, pointer) {
  let v = doc
  for (const raw of pointer.split('/').slice(1)) {
    if (v === null || typeof v !== 'object') return undefined
    v = v[raw.replace(/~1/g, '/').replace(/~0/g, '~')]
  }
  return v
}

function brief (v) {
  const s = JSON.stringify(v)
  return s !== undefined && s.length > 60 ? s.slice(0, 57) + '...' : s
}

// ajv's raw errors leave out the offending value and, for enums, what was
// allowed; the SPDX licence enum is far too long to print whole.
function formatError (e, bom) {
  const where = e.instancePath || '/'
  let msg = e.message || e.keyword
  const p = e.params || {}
  if (e.keyword === 'enum' && Array.isArray(p.allowedValues)) {
    const allowed = p.allowedValues
    msg = `is ${brief(atPointer(bom, e.instancePath))}, not one of the allowed values` +
      (allowed.length <= 16 ? ': ' + allowed.map(v => JSON.stringify(v)).join(', ') : ` (${allowed.length} of them)`)
  } else if (e.keyword === 'additionalProperties' && p.additionalProperty !== undefined) {
    msg += ': ' + JSON.stringify(p.additionalProperty)
  } else if (['pattern', 'format', 'type', 'const', 'maxLength', 'minLength'].includes(e.keyword)) {
    msg += `, is ${brief(atPointer(bom, e.instancePath))}`
  }
  return `${where}: ${msg}`
}

// The 1.6 JSON schema leaves specVersion free, and no JSON schema can say
// that bom-refs are unique or that references resolve; CycloneDX 1.6
// itself requires both, so they are checked here.
function documentErrors (bom) {
  const errors = []
  if (bom === null || typeof bom !== 'object' || Array.isArray(bom)) return errors
  if (bom.specVersion !== SPEC_VERSION) {
    errors.push(`/specVersion: must be ${JSON.stringify(SPEC_VERSION)}, is ${JSON.stringify(bom.specVersion)}`)
  }

  const refs = new Map()
  const walk = (node, where) => {
    if (Array.isArray(node)) {
      node.forEach((v, i) => walk(v, `${where}/${i}`))
    } else if (node !== null && typeof node === 'object') {
      const ref = node['bom-ref']
      if (typeof ref === 'string') {
        if (refs.has(ref)) {
          errors.push(`${where}/bom-ref: duplicate bom-ref ${JSON.stringify(ref)}, first at ${refs.get(ref)}`)
        } else {
          refs.set(ref, `${where}/bom-ref`)
        }
      }
      for (const [k, v] of Object.entries(node)) walk(v, `${where}/${k}`)
    }
  }
  walk(bom, '')

  if (Array.isArray(bom.dependencies)) {
    bom.dependencies.forEach((d, i) => {
      if (d === null || typeof d !== 'object') return
      const check = (ref, where) => {
        if (typeof ref === 'string' && !refs.has(ref)) {
          errors.push(`${where}: no bom-ref ${JSON.stringify(ref)} in this BOM`)
        }
      }
      check(d.ref, `/dependencies/${i}/ref`)
      for (const key of ['dependsOn', 'provides']) {
        if (Array.isArray(d[key])) d[key].forEach((r, j) => check(r, `/dependencies/${i}/${key}/${j}`))
      }
    })
  }
  return errors
}

// Every component below node, with its path: the BOM's own and the tools'
// and the formulation's too.
function componentsOf (node, where, found = []) {
  if (Array.isArray(node)) {
    node.forEach((v, i) => componentsOf(v, `${where}/${i}`, found))
  } else if (node !== null && typeof node === 'object') {
    for (const [k, v] of Object.entries(node)) {
      if (k === 'components' && Array.isArray(v)) {
        v.forEach((c, i) => { if (c !== null && typeof c === 'object') found.push([`${where}/components/${i}`, c]) })
      }
      componentsOf(v, `${where}/${k}`, found)
    }
  }
  return found
}

// What the BOM says its subject is made of: metadata.component and the
// components, nested ones too, but not the tools.
function inventoryOf (bom) {
  const subject = bom.metadata && bom.metadata.component
  const found = []
  if (subject && typeof subject === 'object') {
    found.push(['/metadata/component', subject])
    componentsOf(subject, '/metadata/component', found)
  }
  return found.concat(componentsOf({ components: bom.components }, ''))
}

// Only these stand raw in a canonical purl (ECMA-427); every other byte is
// percent-encoded, "+" as "%2B".
const PURL_CHARACTERS = /^(?:[A-Za-z0-9.\-_~:/@?=&#]|%[0-9A-F]{2})*$/

// packageurl-js 2.0.1 writes two characters otherwise than ECMA-427 does: a
// version's "+" raw, and a qualifier's "~" as "%7E". No other "+" or "%7E"
// is left in what it writes, so these two undo exactly that.
function canonicalPurl (parsed) {
  return parsed.toString().replace(/\+/g, '%2B').replace(/%7E/g, '~')
}

// Each purl parsed by packageurl-js: canonical as written, with the name and
// version of the component that has it.
function purlErrors (bom, PackageURL) {
  const errors = []
  let count = 0
  const subject = bom.metadata && bom.metadata.component
  const all = (subject && typeof subject === 'object' ? [['/metadata/component', subject]] : [])
    .concat(componentsOf(bom, ''))
  for (const [where, c] of all) {
    if (c.purl === undefined) continue
    count++
    let parsed
    try {
      parsed = PackageURL.fromString(c.purl)
    } catch (err) {
      errors.push(`${where}/purl: ${JSON.stringify(c.purl)} does not parse: ${err.message}`)
      continue
    }
    const canonical = canonicalPurl(parsed)
    if (canonical !== c.purl || !PURL_CHARACTERS.test(c.purl)) {
      errors.push(`${where}/purl: ${JSON.stringify(c.purl)} is not canonical, which is ${JSON.stringify(canonical)}` +
        (PURL_CHARACTERS.test(c.purl) ? '' : ' (a character stands raw that must be percent-encoded)'))
    }
    if (parsed.name !== c.name) {
      errors.push(`${where}/purl: names ${JSON.stringify(parsed.name)}, and its component is ${JSON.stringify(c.name)}`)
    }
    if ((parsed.version ?? undefined) !== c.version) {
      errors.push(`${where}/purl: is of version ${JSON.stringify(parsed.version)}, and its component of ` +
        JSON.stringify(c.version))
    }
  }
  return { errors, count }
}

// The NTIA minimum elements (supplier name, component name, version, other
// unique identifiers, dependency relationship, author of SBOM data,
// timestamp), each said present or not. A component that the operating
// system provides (one of type operating-system, and those in it) is no
// part of the download: its version, and so its identity, are those of the
// user's system, and the BOM cannot give them.
function ntiaElements (bom) {
  const inventory = inventoryOf(bom)
  const system = new Set()
  for (const [, c] of inventory) {
    if (c.type === 'operating-system') {
      system.add(c)
      for (const [, part] of componentsOf(c, '')) system.add(part)
    }
  }
  const own = inventory.filter(([, c]) => !system.has(c))
  const text = v => typeof v === 'string' && v.trim() !== ''
  const lacking = (list, test) => list.filter(([, c]) => !test(c)).map(([w, c]) => `${w} (${c.name})`)
  const systemNote = system.size ? `; the ${system.size} that the system provides have the user's own` : ''
  const elements = []
  const element = (name, missing, present) =>
    elements.push({ name, ok: missing.length === 0, said: missing.length ? 'MISSING at ' + missing.join(', ') : present })

  const suppliers = [...new Set(inventory.map(([, c]) => c.supplier && c.supplier.name).filter(text))]
  element('supplier name', lacking(inventory, c => c.supplier && text(c.supplier.name)),
    `every one of ${inventory.length} components: ${suppliers.join('; ')}`)
  element('component name', lacking(inventory, c => text(c.name)), `every one of ${inventory.length}`)
  element('version', lacking(own, c => text(c.version)), `${own.length} of ${inventory.length}${systemNote}`)
  const kinds = {}
  const identified = c => {
    const id = ['purl', 'cpe', 'swid', 'omniborId', 'swhid'].find(k => c[k] !== undefined) ||
      (c.type === 'file' && Array.isArray(c.hashes) && c.hashes.some(h => h && h.alg === 'SHA-256') ? 'SHA-256' : '')
    if (id) kinds[id] = (kinds[id] || 0) + 1
    return id !== ''
  }
  const unidentified = lacking(own, identified)
  element('unique identifier', unidentified, `${own.length} of ${inventory.length} (` +
    Object.entries(kinds).map(([k, n]) => `${k} ${n}`).join(', ') + `)${systemNote}`)

  const entries = new Map()
  for (const d of Array.isArray(bom.dependencies) ? bom.dependencies : []) {
    if (d && typeof d.ref === 'string') entries.set(d.ref, Array.isArray(d.dependsOn) ? d.dependsOn : [])
  }
  const root = inventory.length ? inventory[0][1]['bom-ref'] : undefined
  const reached = new Set()
  const todo = typeof root === 'string' ? [root] : []
  while (todo.length) {
    const ref = todo.pop()
    if (!reached.has(ref)) {
      reached.add(ref)
      todo.push(...(entries.get(ref) || []))
    }
  }
  // An entry that the subject does not lead to relates nothing to it.
  element('dependency relationships',
    lacking(inventory, c => entries.has(c['bom-ref']) && reached.has(c['bom-ref'])),
    `${entries.size} entries, every component with its own, reached from the BOM's subject`)
  const authors = (bom.metadata && Array.isArray(bom.metadata.authors) ? bom.metadata.authors : [])
    .filter(a => a && text(a.name)).map(a => a.email ? `${a.name} <${a.email}>` : a.name)
  element('author of the SBOM data', authors.length ? [] : ['/metadata/authors'], authors.join('; '))
  const timestamp = bom.metadata && bom.metadata.timestamp
  element('timestamp', text(timestamp) && !isNaN(Date.parse(timestamp)) ? [] : ['/metadata/timestamp'],
    String(timestamp))
  return elements
}

async function main () {
  const args = parseArgs(process.argv.slice(2))
  if (args.help) {
    console.log(USAGE)
    return 0
  }
  if (args.error) {
    console.error(`${path.basename(__filename)}: ${args.error}\n${USAGE}`)
    return 2
  }

  let CDX
  try {
    CDX = require('@cyclonedx/cyclonedx-library')
  } catch (err) {
    console.error(`cannot load @cyclonedx/cyclonedx-library (run "npm ci" in ${__dirname}): ${err.message}`)
    return 2
  }
  const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot6)
  // The purl library that CycloneDX's own depends on, at the version it resolves to.
  const { PackageURL } = require(require.resolve('packageurl-js',
    { paths: [path.dirname(require.resolve('@cyclonedx/cyclonedx-library'))] }))

  let status = 0
  for (const file of args.files) {
    let text
    try {
      text = fs.readFileSync(file, 'utf8')
    } catch (err) {
      console.log(`${file}: cannot read: ${err.message.replace(/, \w+ '.*'$/, '')}`)
      status = 2
      continue
    }
    let bom
    try {
      bom = JSON.parse(text)
    } catch (err) {
      console.log(`${file}: not JSON: ${err.message}`)
      status = 2
      continue
    }

    let schemaErrors
    try {
      schemaErrors = await validator.validate(text)
    } catch (err) {
      // The fault is in the install, not in the BOM: stop rather than call it invalid.
      const hint = err instanceof CDX.Validation.MissingOptionalDependencyError
        ? ` (run "npm ci" in ${__dirname})`
        : ''
      console.error(`${file}: validator failed${hint}: ${err.message}`)
      return 2
    }

    const purls = purlErrors(bom, PackageURL)
    const ntia = ntiaElements(bom)
    const lines = (schemaErrors || []).map(e => formatError(e, bom)).concat(documentErrors(bom), purls.errors,
      ntia.some(e => !e.ok) ? [`NTIA minimum elements missing: ${ntia.filter(e => !e.ok).map(e => e.name).join(', ')}`] : [])
    if (lines.length === 0) {
      console.log(`${file}: valid`)
    } else {
      console.log(`${file}: invalid:`)
      for (const l of lines) console.log(`  ${l}`)
      if (status === 0) status = 1
    }
    if (purls.errors.length === 0) {
      console.log(`  purls: ${purls.count}, each canonical and of its component's name and version`)
    }
    console.log(`  NTIA minimum elements: ${ntia.every(e => e.ok) ? 'all present' : 'NOT all present'}`)
    for (const e of ntia) console.log(`    ${e.name}: ${e.said}`)
  }
  return status
}

main().then(
  code => { process.exitCode = code },
  err => {
    console.error(err && err.stack ? err.stack : String(err))
    process.exitCode = 2
  }
)
