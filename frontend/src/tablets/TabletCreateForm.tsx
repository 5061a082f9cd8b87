import type { Dispatch, SetStateAction } from 'react';
import { CancelButton, SaveButton } from '../shared/FormButtons';
import { cardClass, inputClass } from '../shared/styles';
import { RoomSelect } from '../shared/RoomSelect';
import type { TabletForm } from './tabletForm';

export interface TabletCreateFormProps {
  form: TabletForm;
  setForm: Dispatch<SetStateAction<TabletForm>>;
  submitting: boolean;
  onSave: () => void;
  onCancel: () => void;
}

/** The new tablet's remark and room, above the table. */
export function TabletCreateForm({ form, setForm, submitting, onSave, onCancel }: TabletCreateFormProps) {
  return (
    <section className={`${cardClass} p-4 md:p-6`}>
      <h2 className="mb-4 text-lg font-semibold text-white">新建平板</h2>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <input
          aria-label="备注"
          className={inputClass}
          placeholder="备注，可不填"
          value={form.remark}
          onChange={(event) => setForm({ ...form, remark: event.target.value })}
        />
        <RoomSelect value={form.roomId} onChange={(id) => setForm((current) => ({ ...current, roomId: id }))} />
        <div className="flex gap-2">
          <SaveButton className="flex-1" disabled={submitting} onClick={onSave} />
          <CancelButton disabled={submitting} onClick={onCancel} />
        </div>
      </div>
    </section>
  );
}
