// One record of the open document. Items are built by the pool only, and are
// changed only through their mutators, each of which is one action and records
// what it changes with the transaction manager.

import {
  _isComputingDerivation,
  computed,
  createAtom,
  runInAction,
  type IAtom,
  type IComputedValue,
} from 'mobx';
import { checks, type ItemKey, type PlainItem, type TimeValue } from './document-file';
import { isValidOrderKey } from './positions';
import type { DocumentRootStore } from './store';
import { validateOrThrow } from './validation';

// Counts every change of any item's record, across stores: an item's last
// change is the count then, so a record is as it was at some moment when
// its last change is not above the count taken then.
let recordChanges = 0;

/** The count of record changes so far (see `Item.recordStamp`). */
export function recordChangeCount(): number {
  return recordChanges;
}

/** The fields whose changes are observable and recorded. */
export type ObservedField = 'parent_id' | 'position' | 'text' | 'finished' | 'finishedAt' | 'updatedAt';

// What few items ever need, made for an item when it first does.
interface RareState {
  // Observable atoms of the fields, made when a view first reads a field.
  atoms?: Partial<Record<ObservedField, IAtom>>;
  hasChildren?: IComputedValue<boolean>;
  isInTrash?: IComputedValue<boolean>;
  // Values read from the file for fields of the wrong type: the field holds
  // its default, and the value goes back to the file until the field is set.
  kept?: Partial<Record<ItemKey, unknown>>;
}

export class Item {
  readonly id: string = '';
  private _parent_id = 'root';
  private _position = '';
  private _text = '';
  private _finished = false;
  private _finishedAt: TimeValue = null;
  private _createdAt: TimeValue = null;
  private _updatedAt: TimeValue = null;

  /** False until the change observer is installed (the first mutator call). */
  _hasObserver = false;
  /** Scratch mark of the parent-chain check while a document loads. */
  _loadMark = 0;

  private readonly store: DocumentRootStore;
  // Field atoms, derived values and kept values: most items of a large
  // document never need any of them.
  private rare: RareState | null = null;
  private validPosition: boolean | undefined = undefined;
  // When the record last changed (or was made): see `recordChangeCount`.
  private lastChange = ++recordChanges;

  /** `stamp`, when given, is the item's `createdAt` and `updatedAt` whatever the record holds. */
  constructor(store: DocumentRootStore, record: Partial<PlainItem>, deferObserver = false, stamp?: Date) {
    this.store = store;
    if (record.id !== undefined) this.id = record.id;
    if (record.parent_id !== undefined) this._parent_id = record.parent_id;
    if (record.position !== undefined) this._position = record.position;
    if (record.text !== undefined) this._text = record.text;
    if (record.finished !== undefined) this._finished = record.finished;
    if (record.finishedAt !== undefined) this._finishedAt = record.finishedAt;
    if (record.createdAt !== undefined) this._createdAt = record.createdAt;
    if (record.updatedAt !== undefined) this._updatedAt = record.updatedAt;
    if (stamp !== undefined) this._createdAt = this._updatedAt = stamp;
    // Equal time texts from the file are held once.
    else if (this._updatedAt === this._createdAt) this._updatedAt = this._createdAt;
    if (!deferObserver) this.setupObserver();
  }

  private observed(field: ObservedField): void {
    if (!_isComputingDerivation()) return;
    const atoms = ((this.rare ??= {}).atoms ??= {});
    (atoms[field] ??= createAtom(field)).reportObserved();
  }

  get parent_id(): string {
    this.observed('parent_id');
    return this._parent_id;
  }
  get position(): string {
    this.observed('position');
    return this._position;
  }
  get text(): string {
    this.observed('text');
    return this._text;
  }
  get finished(): boolean {
    this.observed('finished');
    return this._finished;
  }
  get finishedAt(): TimeValue {
    this.observed('finishedAt');
    return this._finishedAt;
  }
  get createdAt(): TimeValue {
    return this._createdAt;
  }
  get updatedAt(): TimeValue {
    this.observed('updatedAt');
    return this._updatedAt;
  }

  /** Holds `id`, equal to `parent_id`, in place of its own copy: a parent's children then share one text. */
  _shareParentId(id: string): void {
    if (id === this._parent_id) this._parent_id = id;
  }

  /** Whether `position` is a key of the order-key scheme (cached). */
  get positionIsValid(): boolean {
    return (this.validPosition ??= isValidOrderKey(this._position));
  }

  /** Keeps values of the file whose type the field cannot hold, to write them back unchanged. */
  keepWrittenValues(values: Partial<Record<ItemKey, unknown>>): void {
    this.lastChange = ++recordChanges;
    (this.rare ??= {}).kept = { ...values };
  }

  /** Installs the change observer once. */
  setupObserver(): void {
    this._hasObserver = true;
  }

  // Sets a field; a different value notifies the views and, once the observer
  // is installed, moves the item in the parent index and records the change.
  private assign(field: ItemKey, value: unknown): void {
    if (field === 'id') return;
    this.lastChange = ++recordChanges;
    const key = ('_' + field) as '_text';
    const old = this[key] as unknown;
    const kept = this.rare?.kept;
    if (kept && field in kept) {
      delete kept[field];
      if (Object.keys(kept).length === 0) delete this.rare!.kept;
    }
    if (old === value) return;
    (this as unknown as Record<string, unknown>)[key] = value;
    if (field === 'createdAt') return;
    if (field === 'position') this.validPosition = undefined;
    this.rare?.atoms?.[field as ObservedField]?.reportChanged();
    if (field === 'finished') this.store.pool.progress.finishedChanged(this, old as boolean);
    if (!this._hasObserver) return;
    if (field === 'parent_id') this.store.pool.updateParentIndex(this, old as string);
    else if (field === 'position') this.store.pool.updateChildOrder(this, old as string);
    this.store.transactions.recordOperation({
      type: 'update',
      itemId: this.id,
      property: field,
      oldValue: old,
      newValue: value,
    });
  }

  updateParentId(value: string): void {
    runInAction(() => {
      this.setupObserver();
      validateOrThrow(checks.parentId(), value);
      this.assign('parent_id', value);
      this.assign('updatedAt', new Date());
    });
  }

  updatePosition(value: string): void {
    runInAction(() => {
      this.setupObserver();
      validateOrThrow(checks.position(), value);
      this.assign('position', value);
      this.assign('updatedAt', new Date());
    });
  }

  updateText(value: string): void {
    runInAction(() => {
      this.setupObserver();
      validateOrThrow(checks.text(), value);
      this.assign('text', value);
      this.assign('updatedAt', new Date());
    });
  }

  updateFinished(value: boolean): void {
    runInAction(() => {
      this.setupObserver();
      validateOrThrow(checks.finished(), value);
      const now = new Date();
      this.assign('finished', value);
      this.assign('finishedAt', value ? now : null);
      this.assign('updatedAt', now);
    });
  }

  toggleFinished(): void {
    this.updateFinished(!this._finished);
  }

  /** Sets a field as given: no validation, no time stamp (undo and redo). */
  updateField(field: ItemKey, value: unknown): void {
    runInAction(() => {
      this.setupObserver();
      this.assign(field, value);
    });
  }

  toPlain(): PlainItem {
    return {
      id: this.id,
      parent_id: this.parent_id,
      position: this.position,
      text: this.text,
      finished: this.finished,
      finishedAt: this.finishedAt,
      createdAt: this.createdAt,
      updatedAt: this.updatedAt,
    };
  }

  /** The record as the document file holds it: `toPlain`, with the values kept as they were written. */
  toFileRecord(): PlainItem {
    const plain = this.toPlain();
    const kept = this.rare?.kept;
    return kept ? Object.assign(plain, kept) : plain;
  }

  /** `toFileRecord` as JSON text. */
  fileRecordText(): string {
    return JSON.stringify(this.toFileRecord());
  }

  /** The count of record changes at this record's last change: its text is what it was at any later count. */
  get recordStamp(): number {
    return this.lastChange;
  }

  get hasChildren(): boolean {
    return ((this.rare ??= {}).hasChildren ??= computed(() => this.store.pool.itemsByParentId.has(this.id))).get();
  }

  /** The children in document order, as the pool's index holds them (not to be changed). */
  get children(): readonly Item[] {
    return this.store.pool.childrenOf(this.id);
  }

  /** From 0 to 1, by the setting `progressionMode` (kept by the pool's progress index). */
  get progression(): number {
    const byTaskCount = this.store.configuration.get('progressionMode') === 'by_task_count';
    return this.store.pool.progress.progression(this, byTaskCount);
  }

  get isInTrash(): boolean {
    return ((this.rare ??= {}).isInTrash ??= computed(() => this.computeIsInTrash())).get();
  }

  private computeIsInTrash(): boolean {
    const parentId = this.parent_id;
    if (parentId === 'trash') return true;
    if (parentId === 'root') return false;
    const parent = this.store.pool.getItemById(parentId);
    return parent ? parent.isInTrash : false;
  }
}
