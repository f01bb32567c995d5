// A stand-in for the host's per-identity databases in tests: a small in-memory SQL store that
// understands the statement shapes the localDb folder issues (CREATE/DROP TABLE, user_version, INSERT
// OR REPLACE, SELECT * ... WHERE ... ORDER BY ... [LIMIT ?], UPDATE, DELETE), with column affinity, NOT NULL
// and primary keys, and a record of every command. Anything else is rejected, so a statement
// outside that set shows up as a failing test rather than a silent pass.
import type { HostCommandName } from '../host/hostCommands';

export interface DbCall {
  command: HostCommandName;
  identityPublicKey: string;
  sql: string;
  params: unknown[];
}

type Value = string | number | null;
type Row = Record<string, Value>;

interface Column {
  name: string;
  type: 'TEXT' | 'INTEGER';
  notNull: boolean;
  defaultValue: Value;
}

interface Table {
  columns: Column[];
  primaryKey: string[];
  rows: Row[];
}

export class FakeDatabase {
  userVersion = 0;
  tables = new Map<string, Table>();

  /** The rows of a table, or an empty list when it does not exist. */
  rows(table: string): Row[] {
    return this.tables.get(table)?.rows.map((row) => ({ ...row })) ?? [];
  }

  private table(name: string): Table {
    const table = this.tables.get(name);
    if (!table) throw `no such table: ${name}`;
    return table;
  }

  exec(sql: string): void {
    for (const statement of splitStatements(sql)) this.execOne(statement);
  }

  private execOne(sql: string): void {
    let match = /^DROP TABLE IF EXISTS (\w+)$/i.exec(sql);
    if (match) {
      this.tables.delete(match[1]!);
      return;
    }
    match = /^CREATE TABLE IF NOT EXISTS (\w+) \(([\s\S]*)\)$/i.exec(sql);
    if (match) {
      if (!this.tables.has(match[1]!)) this.tables.set(match[1]!, parseTable(match[2]!));
      return;
    }
    match = /^PRAGMA user_version = (\d+)$/i.exec(sql);
    if (match) {
      this.userVersion = Number(match[1]);
      return;
    }
    throw `unsupported statement: ${sql}`;
  }

  query(sql: string, params: Value[]): Row[] {
    if (/^PRAGMA user_version$/i.test(sql.trim())) return [{ user_version: this.userVersion }];
    const match = /^SELECT \* FROM (\w+) WHERE (.+) ORDER BY (\w+) (ASC|DESC)( LIMIT \?)?$/i.exec(sql.trim());
    if (!match) throw `unsupported query: ${sql}`;
    const table = this.table(match[1]!);
    const where = parseWhere(match[2]!);
    const limited = match[5] !== undefined;
    expectParams(sql, params, where.length + (limited ? 1 : 0));
    const orderBy = match[3]!;
    const direction = match[4]!.toUpperCase() === 'DESC' ? -1 : 1;
    const sorted = table.rows
      .filter((row) => matches(table, row, where, params))
      .map((row, index) => ({ row, index }))
      .sort((a, b) => direction * (compare(a.row[orderBy] ?? null, b.row[orderBy] ?? null) || a.index - b.index))
      .map(({ row }) => ({ ...row }));
    if (!limited) return sorted;
    const limit = params[where.length];
    if (typeof limit !== 'number') throw 'datatype mismatch';
    return limit < 0 ? sorted : sorted.slice(0, limit);
  }

  run(sql: string, params: Value[]): void {
    const text = sql.trim();
    let match = /^INSERT OR REPLACE INTO (\w+) \(([^)]*)\) VALUES \(([^)]*)\)$/i.exec(text);
    if (match) {
      const table = this.table(match[1]!);
      const names = match[2]!.split(',').map((name) => name.trim());
      const slots = match[3]!.split(',').map((slot) => slot.trim());
      if (names.length !== slots.length || slots.some((slot) => slot !== '?')) throw `unsupported insert: ${sql}`;
      expectParams(sql, params, slots.length);
      const row: Row = {};
      for (const column of table.columns) row[column.name] = column.defaultValue;
      names.forEach((name, i) => {
        const column = columnOf(table, name, match![1]!);
        row[name] = affinity(column, params[i] ?? null);
      });
      for (const column of table.columns) {
        if (column.notNull && row[column.name] === null) throw `NOT NULL constraint failed: ${match[1]}.${column.name}`;
      }
      table.rows = table.rows.filter((existing) => !table.primaryKey.every((key) => existing[key] === row[key]));
      table.rows.push(row);
      return;
    }
    match = /^DELETE FROM (\w+) WHERE (.+)$/i.exec(text);
    if (match) {
      const table = this.table(match[1]!);
      const where = parseWhere(match[2]!);
      expectParams(sql, params, where.length);
      table.rows = table.rows.filter((row) => !matches(table, row, where, params));
      return;
    }
    match = /^UPDATE (\w+) SET (.+) WHERE (.+)$/i.exec(text);
    if (match) {
      const table = this.table(match[1]!);
      const assignments = match[2]!.split(',').map((piece) => {
        const assignment = /^(\w+) = (\?|(\w+) \+ 1)$/.exec(piece.trim());
        if (!assignment) throw `unsupported assignment: ${piece}`;
        columnOf(table, assignment[1]!, match![1]!);
        return { column: assignment[1]!, increment: assignment[3] };
      });
      const bound = assignments.filter((a) => a.increment === undefined).length;
      const where = parseWhere(match[3]!);
      expectParams(sql, params, bound + where.length);
      const whereParams = params.slice(bound);
      for (const row of table.rows) {
        if (!matches(table, row, where, whereParams)) continue;
        let next = 0;
        for (const assignment of assignments) {
          const column = columnOf(table, assignment.column, match[1]!);
          if (assignment.increment !== undefined) {
            row[assignment.column] = Number(row[assignment.increment] ?? 0) + 1;
          } else {
            const value = affinity(column, params[next++] ?? null);
            if (column.notNull && value === null) throw `NOT NULL constraint failed: ${match[1]}.${column.name}`;
            row[assignment.column] = value;
          }
        }
      }
      return;
    }
    throw `unsupported statement: ${sql}`;
  }
}

function splitStatements(sql: string): string[] {
  return sql
    .split(';')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

/** Splits on the commas that are not inside parentheses. */
function topLevelPieces(text: string): string[] {
  const pieces: string[] = [];
  let depth = 0;
  let current = '';
  for (const char of text) {
    if (char === '(') depth++;
    if (char === ')') depth--;
    if (char === ',' && depth === 0) {
      pieces.push(current.trim());
      current = '';
    } else {
      current += char;
    }
  }
  if (current.trim() !== '') pieces.push(current.trim());
  return pieces;
}

function parseTable(body: string): Table {
  const columns: Column[] = [];
  let primaryKey: string[] = [];
  for (const piece of topLevelPieces(body)) {
    const key = /^PRIMARY KEY \(([^)]*)\)$/i.exec(piece);
    if (key) {
      primaryKey = key[1]!.split(',').map((name) => name.trim());
      continue;
    }
    const column = /^(\w+) (TEXT|INTEGER)(.*)$/i.exec(piece);
    if (!column) throw `unsupported column: ${piece}`;
    const rest = column[3]!;
    const defaultMatch = /DEFAULT (\S+)/i.exec(rest);
    const type = column[2]!.toUpperCase() as Column['type'];
    columns.push({
      name: column[1]!,
      type,
      notNull: /NOT NULL|PRIMARY KEY/i.test(rest),
      defaultValue: defaultMatch ? (type === 'INTEGER' ? Number(defaultMatch[1]) : defaultMatch[1]!) : null,
    });
    if (/PRIMARY KEY/i.test(rest)) primaryKey = [column[1]!];
  }
  return { columns, primaryKey, rows: [] };
}

function parseWhere(text: string): string[] {
  return text.split(/ AND /i).map((piece) => {
    const condition = /^(\w+) = \?$/.exec(piece.trim());
    if (!condition) throw `unsupported condition: ${piece}`;
    return condition[1]!;
  });
}

function columnOf(table: Table, name: string, tableName: string): Column {
  const column = table.columns.find((c) => c.name === name);
  if (!column) throw `table ${tableName} has no column named ${name}`;
  return column;
}

function affinity(column: Column, value: Value): Value {
  if (value === null) return null;
  if (column.type === 'INTEGER') {
    if (typeof value === 'string' && /^-?\d+$/.test(value.trim())) return Number(value);
    return value;
  }
  return typeof value === 'number' ? String(value) : value;
}

function matches(table: Table, row: Row, where: string[], params: Value[]): boolean {
  return where.every((name, i) => {
    const value = affinity(columnOf(table, name, '?'), params[i] ?? null);
    return value !== null && row[name] === value;
  });
}

function compare(a: Value, b: Value): number {
  if (a === b) return 0;
  if (a === null) return -1;
  if (b === null) return 1;
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  if (typeof a === 'number') return -1;
  if (typeof b === 'number') return 1;
  return a < b ? -1 : 1;
}

function expectParams(sql: string, params: Value[], needed: number): void {
  const count = (sql.match(/\?/g) ?? []).length;
  if (count !== needed || params.length !== needed) {
    throw `Wrong number of parameters passed to query. Got ${params.length}, needed ${count}`;
  }
}

function parseParams(paramsJson: unknown): Value[] {
  const params = JSON.parse(String(paramsJson)) as unknown;
  if (!Array.isArray(params)) throw 'invalid type: expected a sequence';
  return params.map((value: unknown) => {
    if (value === null || typeof value === 'string' || typeof value === 'number') return value;
    if (typeof value === 'boolean') return value ? 1 : 0;
    throw `unsupported param value: ${JSON.stringify(value)}`;
  });
}

export class FakeLocalDbHost {
  databases = new Map<string, FakeDatabase>();
  calls: DbCall[] = [];
  /** Return a text to make that call reject with it. */
  failWhen: ((call: DbCall) => string | null) | null = null;
  /** Return a promise to hold that call back until it settles. */
  holdWhen: ((call: DbCall) => Promise<unknown> | null) | null = null;

  database(identityPublicKey: string): FakeDatabase {
    let database = this.databases.get(identityPublicKey);
    if (!database) {
      database = new FakeDatabase();
      this.databases.set(identityPublicKey, database);
    }
    return database;
  }

  reset(): void {
    this.databases.clear();
    this.calls = [];
    this.failWhen = null;
    this.holdWhen = null;
  }

  /** The SQL texts run for the command (all commands when none is named), in order. */
  sqlOf(command?: HostCommandName): string[] {
    return this.calls.filter((call) => !command || call.command === command).map((call) => call.sql);
  }

  readonly invoke = async (command: HostCommandName, args: Record<string, unknown> = {}): Promise<unknown> => {
    if (command === 'sign_payload') {
      const failure = this.failWhen?.({ command, identityPublicKey: '', sql: '', params: [args.payload] }) ?? null;
      if (failure !== null) throw failure;
      return `signed(${String(args.payload)})`;
    }
    const identityPublicKey = String(args.identityPublicKey);
    const sql = String(args.sql);
    const params = command === 'local_db_exec' ? [] : parseParams(args.paramsJson);
    const call: DbCall = { command, identityPublicKey, sql, params };
    this.calls.push(call);
    const held = this.holdWhen?.(call) ?? null;
    if (held !== null) await held;
    const failure = this.failWhen?.(call) ?? null;
    if (failure !== null) throw failure;
    const database = this.database(identityPublicKey);
    switch (command) {
      case 'local_db_exec':
        database.exec(sql);
        return null;
      case 'local_db_run':
        database.run(sql, params);
        return null;
      case 'local_db_query':
        return database.query(sql, params);
      default:
        throw `unknown command ${command}`;
    }
  };
}
