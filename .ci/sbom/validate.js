// SPDX-License-Identifier: MIT
'use strict'

const fs = require('fs')
const path = require('path')

const USAGE = `usage: node ${path.basename(__filename)} FILE...
Validates each FILE as a CycloneDX 1.6 JSON BOM.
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

    const lines = (schemaErrors || []).map(e => formatError(e, bom)).concat(documentErrors(bom))
    if (lines.length === 0) {
      console.log(`${file}: valid`)
    } else {
      console.log(`${file}: invalid:`)
      for (const l of lines) console.log(`  ${l}`)
      if (status === 0) status = 1
    }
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
